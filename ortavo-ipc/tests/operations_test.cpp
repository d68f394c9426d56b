// The built-in operation lists against the table they are built from.
#include "ortavo-ipc/operations.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/json.hpp"
#include "ortavo-ipc/config.hpp"

namespace ortavo::ipc {
namespace {

using Row = std::tuple<std::string, std::uint64_t, bool>;

std::vector<Row> rows_of_the_file() {
    std::ifstream file(ORTAVO_OPERATION_TABLE, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto doc = json::parse(text);
    if (!doc) {
        ADD_FAILURE() << ORTAVO_OPERATION_TABLE << ": " << doc.error().message;
        return {};
    }
    std::vector<Row> rows;
    for (const auto& op : doc->value.at("operations"))
        rows.emplace_back(op.at("name").get<std::string>(), op.at("deadlineMs").get<std::uint64_t>(),
                          op.at("secret").get<bool>());
    return rows;
}

TEST(OperationTable, IsBuiltInRowForRowInTheFilesOrder) {
    const auto expected = rows_of_the_file();
    ASSERT_FALSE(expected.empty());
    std::vector<Row> built_in;
    for (const Operation& op : operations()) built_in.emplace_back(std::string(op.name), op.deadline_ms, op.secret);
    EXPECT_EQ(built_in, expected);
}

TEST(OperationTable, TheSharedDeadlineTableHoldsEveryOperationWithItsMilliseconds) {
    std::map<std::string, std::uint64_t, std::less<>> expected;
    for (const auto& [name, ms, secret] : rows_of_the_file()) expected.emplace(name, ms);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(shared_deadline_table()->ops, expected);
    auto document = parse_deadline_document(operation_deadline_document());
    ASSERT_TRUE(document) << document.error().message;
    EXPECT_EQ(document->ops, expected) << "the flat form, every name once";
}

}  // namespace
}  // namespace ortavo::ipc
