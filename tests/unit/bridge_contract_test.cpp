// The secret-operation document and the set built from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract.hpp"
#include "ipc/secrets.hpp"
#include "ortavo-ipc/operations.hpp"

namespace {

using ortavo_app::contract::is_secret_op;
using ortavo_app::contract::parse_secret_ops;
using ortavo_app::contract::secret_ops_contract;
using ortavo_app::contract::secret_ops_document;
using ortavo_app::contract::SecretOpSet;

TEST(SecretOpsDocument, IsBuiltInWithItsCrLfLinesAndNothingAdded) {
  const auto text = secret_ops_document();
  EXPECT_EQ(text.size(), 1219u);
  EXPECT_TRUE(text.starts_with("{\r\n") && text.ends_with("}\r\n"));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    }
  }
}

// The table's secret operations, the built-in document's and the typed commands' are one set.
TEST(SecretOpsContract, HoldsTheTablesSecretOperationsWhichAreTheTypedCommandsAndMatchesWholeNamesOnly) {
  const SecretOpSet& set = secret_ops_contract();
  SecretOpSet in_table;
  for (const auto& op : ortavo::ipc::operations())
    if (op.secret) in_table.emplace(op.name);
  SecretOpSet of_commands;
  for (const auto& record : ortavo_app::ipc::secrets::records()) of_commands.emplace(record.op);
  EXPECT_EQ(ortavo_app::ipc::secrets::records().size(), of_commands.size()) << "one command per operation";
  EXPECT_EQ(set, in_table);
  EXPECT_EQ(set, of_commands);
  EXPECT_EQ(&set, &secret_ops_contract());

  struct Case {
    const char* op;
    bool secret;
  };
  for (const Case& c :
       {Case{"proxy.credentials", true}, Case{"proxy.credential", false}, Case{"Proxy.credentials", false},
        Case{"auth.passwordX", false}, Case{"auth", false}, Case{"", false}, Case{"proxy.credentials ", false}})
    EXPECT_EQ(is_secret_op(set, c.op), c.secret) << c.op;
}

TEST(SecretOpsContract, RepeatedNamesAreKeptOnceAndOtherMembersIgnored) {
  auto set = parse_secret_ops(R"({"version":7,"note":{"x":[1]},"ops":["b","a","b"]})");
  ASSERT_TRUE(set) << set.error().message;
  EXPECT_EQ(std::vector<std::string>(set->begin(), set->end()), (std::vector<std::string>{"a", "b"}));
}

TEST(SecretOpsContract, RefusesDocumentsOfTheWrongShape) {
  for (const char* document : {
           R"({"version":1})",                          // no ops
           R"({"version":1,"ops":["a"],"ops":["b"]})",  // ops twice
           R"({"version":1,"ops":["a",2]})",            // not a string inside ops
           R"({"ops":["a"]})",                          // no version
           R"({"version":1.5,"ops":["a"]})",            // version not an integer
           R"({"version":1,"ops":"a"})",                // ops not an array
           R"(["a"])",                                  // not an object
           "{\"version\":1,\"ops\":[]}\f",              // only blanks, tabs, CR and LF may follow
       })
    EXPECT_FALSE(parse_secret_ops(document)) << document;
  EXPECT_TRUE(parse_secret_ops("{\"version\":1,\"ops\":[]}\r\n\t "));
}

}  // namespace
