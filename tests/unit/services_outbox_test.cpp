// The legacy outbox's rows and the deep link's take, through their commands on the fake shell.

#include <gtest/gtest.h>

#include "deeplink.hpp"
#include "host_fixtures.hpp"
#include "outbox.hpp"
#include "window_events.hpp"
#include "window_fixtures.hpp"

namespace {

using Json = ortavo::json::Value;
constexpr const char* id_a = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* id_b = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

Json row(std::function<void(Json&)> change = {}) {
  Json value = {{"clientMsgId", id_a}, {"threadId", id_b}, {"op", "send"}, {"body", "hello"}, {"status", "queued"}};
  if (change) change(value);
  return value;
}

std::string take(const std::string& text) {
  auto rows = ortavo_app::outbox::outbox_rows_parse(text);
  return rows ? ortavo_app::outbox::outbox_records_to_json_text(*rows) : "spoilt";
}

std::size_t kept(const Json& rows) {
  auto parsed = ortavo_app::outbox::outbox_rows_parse(Json{{"messages", rows}}.dump());
  return parsed ? parsed->size() : 99;
}

TEST(OutboxRows, NormalisesAndDropsRows) {
  EXPECT_EQ(
      take(Json{{"version", 1}, {"messages", Json::array({row()})}}.dump()),
      R"([{"clientMsgId":")" + std::string(id_a) + R"(","threadId":")" + id_b +
          R"(","op":"send","subject":null,"body":"hello","attachmentIds":[],"commandName":null,"commandArgs":null,)"
          R"("status":"queued","createdAt":0,"attempts":0,"failureCode":null,"retryAt":null,"seq":null,)"
          R"("replyToSeq":null}])");
  const Json dropped[] = {
      row([](Json& r) { r["clientMsgId"] = "0F8FAD5B-D9CB-469F-A165-70867728950E"; }),
      row([](Json& r) { r["threadId"] = std::string(id_b).substr(1); }),
      row([](Json& r) { r["body"] = std::string(16001, 'b'); }),
      row([](Json& r) { r["op"] = "command"; }),
      row([](Json& r) { r["status"] = "sent"; }),
      row([](Json& r) {
        r["attachmentIds"] = Json::array({id_a, id_a, id_a, id_a, id_a, id_a});
      }),
      row([](Json& r) { r.erase("body"); }),
  };
  for (const auto& bad : dropped) EXPECT_EQ(kept(Json::array({row(), bad, row()})), 2u) << bad.dump();
  EXPECT_EQ(kept(Json::array({row([](Json& r) { r["body"] = std::string(16000, 'b'); })})), 1u);
  // Above the Basic Multilingual Plane a character counts two units.
  std::string astral;
  for (int i = 0; i < 8000; ++i) astral += "\xf0\x9f\x98\x80";
  EXPECT_EQ(kept(Json::array({row([&](Json& r) { r["body"] = astral; })})), 1u);
  EXPECT_EQ(kept(Json::array({row([&](Json& r) { r["body"] = astral + "x"; })})), 0u);

  auto numbers = ortavo_app::outbox::outbox_rows_parse(Json{
      {"messages", Json::array({row([](Json& r) {
         r["createdAt"] = -5;
         r["attempts"] = 3;
         r["retryAt"] = -1;
         r["seq"] = 0;
         r["subject"] = "s";
       })})}}.dump());
  ASSERT_TRUE(numbers && numbers->size() == 1);
  EXPECT_EQ((*numbers)[0].created_at, 0);
  EXPECT_EQ((*numbers)[0].attempts, 3);
  EXPECT_EQ((*numbers)[0].retry_at, std::nullopt);
  EXPECT_EQ((*numbers)[0].seq, 0);
  EXPECT_EQ((*numbers)[0].subject, "s");
}

TEST(OutboxRows, WholeFileShapes) {
  EXPECT_EQ(take(R"({"messages":null})"), "[]");
  EXPECT_EQ(take(R"({"version":2})"), "[]");
  EXPECT_EQ(take(Json::array({1, Json::array({row()})}).dump()).substr(0, 2), "[{");
  EXPECT_EQ(take(Json::array({row()}).dump()), "spoilt");
  EXPECT_EQ(take(Json{{"messages", Json::array({row([](Json& r) { r["attempts"] = "2"; })})}}.dump()), "spoilt");
  EXPECT_EQ(take(Json{{"messages", Json::array({row([](Json& r) { r["attempts"] = nullptr; })})}}.dump()), "spoilt");
  EXPECT_EQ(take(Json{{"version", -1}, {"messages", Json::array({row()})}}.dump()), "spoilt");
  EXPECT_EQ(take(R"({"messages":[],"messages":[]})"), "spoilt");
  EXPECT_EQ(take(R"({"messages":[]} x)"), "spoilt");
}

class OutboxCommands : public host_test::TempFolder {};

TEST_F(OutboxCommands, TakeJournalsTheCountAndMigratedDeletes) {
  window_test::FakeHost host;
  const auto path = root() / "support-outbox.json";
  ASSERT_TRUE(host.app->manage(std::make_shared<ortavo_app::outbox::Outbox>(ortavo_app::outbox::Outbox{path})));
  host_test::write_file(path, Json{{"messages", Json::array({row(), row([](Json& r) { r["op"] = "x"; })})}}.dump());
  const auto journal_path = root() / "journal.log";
  {
    host_test::RecordingJournal journal(journal_path);
    auto first = host.app->invoke("main", "outbox_take");
    EXPECT_EQ(Json::parse(window_test::resolution(first)).size(), 1u);
    EXPECT_EQ(window_test::resolution(host.app->invoke("main", "outbox_migrated")), "null");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(window_test::resolution(host.app->invoke("main", "outbox_migrated")), "null");
    EXPECT_EQ(window_test::resolution(host.app->invoke("main", "outbox_take")), "[]");
  }
  const std::string lines = host_test::read_file(journal_path);
  EXPECT_NE(lines.find("count=1"), std::string::npos) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

TEST(DeepLinkTake, AnswersTheLatestLinkOnce) {
  window_test::FakeHost host;
  auto box = std::make_shared<ortavo_app::deeplink::DeepLinkBox>();
  ASSERT_TRUE(host.app->manage(box));
  EXPECT_EQ(window_test::resolution(host.app->invoke("main", "deep_link_take")), "null");
  ortavo_app::window::on_second_instance(*host.app, {"ortavo", "ortavo://split-set/1/first"}, "/");
  ortavo_app::window::on_second_instance(*host.app, {"ortavo", " ORTAVO://Split-Set/22/sec_ond// "}, "/");
  ortavo_app::window::on_second_instance(*host.app, {"ortavo", "ortavo://split-set//x"}, "/");
  EXPECT_EQ(window_test::resolution(host.app->invoke("main", "deep_link_take")), "\"ORTAVO://Split-Set/22/sec_ond//\"");
  EXPECT_EQ(window_test::resolution(host.app->invoke("main", "deep_link_take")), "null");
}

}  // namespace
