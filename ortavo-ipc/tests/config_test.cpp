#include "ortavo-ipc/config.hpp"

#include <gtest/gtest.h>

namespace ortavo::ipc {
namespace {

using namespace std::chrono_literals;

TEST(Deadlines, ListedOperationsWaitTheirTableValuePlusSlackOthersTheFallback) {
    const Deadlines deadlines = make_deadlines(default_client_config());
    const std::pair<const char*, Duration> cases[] = {
        {"ping", 15s},
        {"Ping", 20s},   // names match byte for byte
        {"ping ", 20s},  // trailing blank
        {"start", 20s},
        {"devices.list", 25s},
        {"latency.measure", 35s},
        {"ownserver.deploy", 65s},
        {"ownserver.installerUpdate", 245s},
        {"auth.sign-out", 15s},
        {"no.such.op", 20s},
    };
    for (const auto& [op, expected] : cases) EXPECT_EQ(deadline_for(deadlines, op), expected) << op;
}

TEST(Deadlines, SettableFallbackAndSlackAndSubMillisecondTable) {
    auto table = parse_deadline_document(R"({"quick":1500})");
    ASSERT_TRUE(table);
    const Deadlines deadlines{std::make_shared<const DeadlineTable>(*table), 30ms, 2ms};
    EXPECT_EQ(deadline_for(deadlines, "quick"), 1502ms);
    EXPECT_EQ(deadline_for(deadlines, "other"), 32ms);
}

TEST(Deadlines, BuiltInTableIsParsedOnceAndShared) {
    auto table = shared_deadline_table();
    EXPECT_FALSE(table->ops.empty());
    EXPECT_EQ(table.get(), shared_deadline_table().get()) << "parsed once and shared";
    EXPECT_EQ(make_deadlines(default_client_config()).table.get(), table.get());
}

TEST(DeadlineDocument, FormsAndRefusals) {
    const std::string untagged = "data did not match any variant of untagged enum DeadlineDocument";
    struct Case {
        const char* text;
        std::map<std::string, std::uint64_t, std::less<>> ops;  // when accepted
        std::string error;                                      // "" = accepted; "*" = any parse error
    };
    const Case cases[] = {
        {R"({"a":1,"b":2})", {{"a", 1}, {"b", 2}}, ""},
        {R"({"a":1,"a":2})", {{"a", 2}}, ""},
        {R"({"version":1,"defaultMs":99,"ops":{"a":7},"extra":"x"})", {{"a", 7}}, ""},
        {R"({"version":1,"defaultMs":99,"ops":{"a":7,"a":8}})", {{"a", 8}}, ""},
        // Three numbers named like the nested form's members are a flat table.
        {R"({"version":1,"defaultMs":2,"ops":3})", {{"defaultMs", 2}, {"ops", 3}, {"version", 1}}, ""},
        {"{\"a\":1}\r\n", {{"a", 1}}, ""},
        {R"({"a":10000.0})", {}, untagged},
        {R"({"a":-1})", {}, untagged},
        {R"({"a":"1"})", {}, untagged},
        {R"({"version":1,"ops":{"a":1}})", {}, untagged},
        {R"({"version":1,"defaultMs":5,"ops":[]})", {}, untagged},
        {R"({"version":4294967296,"defaultMs":5,"ops":{}})", {}, untagged},
        {R"({"version":1,"version":1,"defaultMs":5,"ops":{"a":1}})", {}, untagged},
        {"[1]", {}, untagged},
        {R"({"a":1} x)", {}, "*"},
        {R"({"a":1)", {}, "*"},
    };
    for (const auto& c : cases) {
        auto table = parse_deadline_document(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(table) << c.text << ": " << table.error().message;
            EXPECT_EQ(table->ops, c.ops) << c.text;
        } else {
            ASSERT_FALSE(table) << c.text;
            if (c.error != "*") {
                EXPECT_EQ(table.error().message, c.error) << c.text;
            }
        }
    }
}

TEST(Deadlines, NestedDefaultIsNeverUsed) {
    auto table = parse_deadline_document(R"({"version":1,"defaultMs":1,"ops":{}})");
    ASSERT_TRUE(table);
    const Deadlines deadlines{std::make_shared<const DeadlineTable>(*table), 15s, 5s};
    EXPECT_EQ(deadline_for(deadlines, "anything"), 20s);
}

TEST(ClientConfig, Defaults) {
    const ClientConfig config = default_client_config();
    EXPECT_EQ(config.pipe_path, R"(\\.\pipe\OrtaVo.Control.v1)");
    EXPECT_EQ(config.pipe_path.size(), 26u);
    EXPECT_EQ(config.connect_window, 2s);
    EXPECT_FALSE(config.anonymous_qos);
    EXPECT_EQ(config.client_name, "OrtaVo Desktop");
    EXPECT_EQ(config.client_version, "1.5.0");
    EXPECT_EQ(config.request_timeout, 15s);
    EXPECT_EQ(config.deadline_slack, 5s);
    EXPECT_EQ(config.backoff_initial, 500000000ns);
    EXPECT_EQ(config.backoff_max, 8s);
    EXPECT_EQ(config.min_version, 1u);
    EXPECT_EQ(config.max_version, 1u);
}

}  // namespace
}  // namespace ortavo::ipc
