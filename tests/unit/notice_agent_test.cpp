// The notice agent's rules without an engine: the cursor file's codec, which publication times count, which
// text of a notice is shown, when a pass may show anything, and how one answer's notices are handled.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "notice_agent.hpp"

namespace {

namespace agent = ortavo_app::notice_agent;
namespace json = ortavo::json;
namespace shell = ortavo::shell;

TEST(NoticeCursor, ReadsBothFormsAndWritesTheObjectForm) {
  struct Row {
    const char* text;
    agent::Cursor cursor;
    const char* written;
  };
  const std::vector<Row> rows = {
      {R"({"since":5,"seen":["b","a","a"]})", {5, {"a", "b"}}, R"({"since":5,"seen":["a","b"]})"},
      {R"({"seen":[],"other":{"x":1},"since":-12})", {-12, {}}, R"({"since":-12,"seen":[]})"},
      {" \r\n[7, [\"x\"]]\t", {7, {"x"}}, R"({"since":7,"seen":["x"]})"},
      {R"({"since":9223372036854775807,"seen":["\"q\"","é","Z"]})",
       {9223372036854775807, {"\"q\"", "Z", "é"}},
       R"({"since":9223372036854775807,"seen":["\"q\"","Z","é"]})"},
  };
  for (const Row& row : rows) {
    auto cursor = agent::notice_cursor_from_json(row.text);
    ASSERT_TRUE(cursor) << row.text << ": " << cursor.error();
    EXPECT_EQ(*cursor, row.cursor) << row.text;
    EXPECT_EQ(agent::notice_cursor_to_json(*cursor), row.written) << row.text;
  }
}

TEST(NoticeCursor, AnythingElseIsNoCursor) {
  for (const char* text : {
           R"({"since":1,"since":2,"seen":[]})",  // a member twice
           R"({"since":1,"seen":[],"seen":[]})",
           R"({"since":1})",  // a member missing
           R"({"seen":[]})",
           R"({"since":1,"seen":[]} x)",                  // text after the value
           R"({"since":1.5,"seen":[]})",                  // not an integer
           R"({"since":9223372036854775808,"seen":[]})",  // beyond 64 signed bits
           R"({"since":"1","seen":[]})",
           R"({"since":1,"seen":[1]})",
           R"({"since":1,"seen":"a"})",
           R"([1])",
           R"([1,[],3])",
           R"("cursor")",
           "",
       }) {
    EXPECT_FALSE(agent::notice_cursor_from_json(text)) << text;
  }
}

TEST(NoticeDates, Rfc3339WithRealDaysOnly) {
  struct Row {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  const std::vector<Row> rows = {
      {"1970-01-01T00:00:00Z", 0},
      {"2025-03-01T09:15:42Z", 1740820542},
      {"2025-03-01t09:15:42z", 1740820542},
      {"2025-03-01 09:15:42.999999Z", 1740820542},
      {"2025-03-01T11:15:42+02:00", 1740820542},
      {"2025-03-01T04:45:42-04:30", 1740820542},
      {"2025-03-01T09:15:42+23:59", 1740820542 - (23 * 60 + 59) * 60},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"2000-02-29T00:00:00Z", 951782400},
      {"2016-12-31T23:59:60Z", 1483228800},  // a leap second
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2100-02-29T00:00:00Z", std::nullopt},
      {"2025-04-31T00:00:00Z", std::nullopt},
      {"2025-00-10T00:00:00Z", std::nullopt},
      {"2025-13-10T00:00:00Z", std::nullopt},
      {"2025-01-00T00:00:00Z", std::nullopt},
      {"2025-01-01T24:00:00Z", std::nullopt},
      {"2025-01-01T23:60:00Z", std::nullopt},
      {"2025-01-01T23:59:61Z", std::nullopt},
      {"2025-01-01T00:00:00+24:00", std::nullopt},
      {"2025-01-01T00:00:00+05:60", std::nullopt},
      {"2025-01-01T00:00:00+0500", std::nullopt},
      {"2025-01-01T00:00:00.Z", std::nullopt},
      {"2025-01-01T00:00:00", std::nullopt},
      {"2025-01-01T00:00:00Z ", std::nullopt},
      {"2025-01-01X00:00:00Z", std::nullopt},
      {"2025-1-01T00:00:00Z", std::nullopt},
      {"+025-01-01T00:00:00Z", std::nullopt},
      {"2025-01-01", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(agent::parse_rfc3339(row.text), row.seconds) << row.text;
}

TEST(NoticeTexts, PickTheTagThenItsLanguageThenEnglishThenRussian) {
  const json::Value both = {{"en", "Hello"}, {"ru", "Привет"}};
  const json::Value regional = {{"pt", "Olá"}, {"en", "Hello"}};
  const json::Value passed_over = {{"de-AT", ""}, {"de", 5}, {"ru", "Привет"}};
  struct Row {
    json::Value value;
    const char* tag;
    const char* text;
  };
  const std::vector<Row> rows = {
      {both, "ru", "Привет"},
      {both, "en", "Hello"},
      {both, "fr", "Hello"},
      {regional, "pt-BR", "Olá"},
      {regional, "pt_BR", "Olá"},
      {json::Value{{"pt-BR", "Oi"}, {"pt", "Olá"}}, "pt-BR", "Oi"},
      {json::Value{{"EN", "Hello"}}, "en", ""},  // names compare exactly
      {passed_over, "de-AT", "Привет"},
      {json::Value{{"ru", ""}}, "ru", ""},
      {json::Value{{"ru", ""}}, "en", ""},
      {both, "", "Hello"},
      {json::Value("Hello"), "en", ""},
      {json::Value(nullptr), "en", ""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(agent::pick_localized_text(row.value, row.tag), row.text) << row.value.dump() << " " << row.tag;
}

TEST(NoticeGating, SettingsAndFocusDecideAPass) {
  struct Row {
    const char* name;
    const char* settings;  // the extra and known keys that matter, as the file holds them
    const char* system_language;
    bool foreground_free;
    const char* tag;
    bool show;
  };
  const std::vector<Row> rows = {
      {"defaults", "{}", "en", true, "en", true},
      {"russian desktop", "{}", "ru", true, "ru", true},
      {"other desktop language", "{}", "de", true, "en", true},
      {"locale wins", R"({"locale":"pt-BR"})", "ru", true, "pt-BR", true},
      {"empty locale is a locale", R"({"locale":""})", "ru", true, "", true},
      {"notifications off", R"({"notificationsEnabled":false})", "en", true, "en", false},
      {"notices off", R"({"notificationCategories":{"notice":false}})", "en", true, "en", false},
      {"notices on", R"({"notificationCategories":{"notice":true,"update":false}})", "en", true, "en", true},
      {"a text does not decide", R"({"notificationCategories":{"notice":"false"}})", "en", true, "en", true},
      {"categories not an object", R"({"notificationCategories":false})", "en", true, "en", true},
      {"main window focused", "{}", "en", false, "en", false},
  };
  for (const Row& row : rows) {
    auto settings = ortavo_app::settings::decode_settings_text(row.settings);
    ASSERT_TRUE(settings) << row.name;
    const auto rules = agent::pass_rules(*settings, row.system_language, row.foreground_free);
    EXPECT_EQ(rules.tag, row.tag) << row.name;
    EXPECT_EQ(rules.show, row.show) << row.name;
  }
}

json::Value alert(const std::string& id, const std::string& published = "2025-03-01T09:15:42Z",
                  const std::string& audience = "all") {
  return {{"id", id},
          {"publishedAt", published},
          {"audience", audience},
          {"title", {{"en", "Title " + id}}},
          {"body", {{"en", "Body " + id}}}};
}

constexpr std::int64_t published = 1740820542;

class NoticePass : public ::testing::Test {
 protected:
  bool pass(const json::Value& alerts, bool allowed = true) {
    return agent::handle_notices(cursor, alerts, {"en", allowed}, [this](const shell::Notification& notification) {
      attempts.push_back(notification.title);
      if (failing > 0) {
        --failing;
        return false;
      }
      shown.push_back(notification);
      return true;
    });
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& notification : shown) out.push_back(notification.title);
    return out;
  }

  agent::Cursor cursor{published, {}};
  std::vector<shell::Notification> shown;
  std::vector<std::string> attempts;
  int failing = 0;
};

TEST_F(NoticePass, ShowsNewNoticesLastFirstAndOnlyTheEligible) {
  const json::Value alerts = json::Value::array({
      alert("a"),
      alert("early", "2025-03-01T09:15:41Z"),   // a second before the cursor's start
      alert("b", "2025-03-01T11:15:42+02:00"),  // exactly at it
      alert("upper", "2025-03-01T09:15:42Z", "Windows"),
      alert("mac", "2025-03-01T09:15:42Z", "macos"),
      alert("c", "2025-03-01T09:15:42Z", "windows"),
      alert("bad-date", "2025-02-30T09:15:42Z"),
      json::Value{{"publishedAt", "2025-03-01T09:15:42Z"}, {"audience", "all"}},  // no id
      json::Value("a"),
      json::Value{{"id", "bare"}, {"publishedAt", "2025-03-01T09:15:42Z"}, {"audience", "all"}},
  });
  EXPECT_TRUE(pass(alerts));
  EXPECT_EQ(titles(), (std::vector<std::string>{"", "Title c", "Title b", "Title a"}));
  EXPECT_EQ(shown[0].body, "");
  EXPECT_EQ(cursor.seen, (std::set<std::string>{"a", "b", "bare", "c"}));

  // The same inbox again: nothing new, nothing changed.
  shown.clear();
  EXPECT_FALSE(pass(alerts));
  EXPECT_TRUE(shown.empty());
}

TEST_F(NoticePass, AnIdListedTwiceInOneAnswerShowsOnce) {
  EXPECT_TRUE(pass(json::Value::array({alert("a"), alert("b"), alert("a")})));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Title a", "Title b"}));
  EXPECT_EQ(cursor.seen, (std::set<std::string>{"a", "b"}));
}

TEST_F(NoticePass, AFailedToastIsTriedAgainAtTheNextPass) {
  failing = 1;
  EXPECT_TRUE(pass(json::Value::array({alert("a"), alert("b"), alert("b")})));
  // "b" failed once and is not tried a second time in the same pass.
  EXPECT_EQ(attempts, (std::vector<std::string>{"Title b", "Title a"}));
  EXPECT_EQ(cursor.seen, (std::set<std::string>{"a"}));
  EXPECT_TRUE(pass(json::Value::array({alert("a"), alert("b")})));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Title a", "Title b"}));
}

TEST_F(NoticePass, NoticesPassedOverWhileGatedAreNeverShownLater) {
  EXPECT_TRUE(pass(json::Value::array({alert("a")}), false));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(cursor.seen, (std::set<std::string>{"a"}));
  EXPECT_TRUE(pass(json::Value::array({alert("a"), alert("b")}), true));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Title b"}));
}

TEST_F(NoticePass, AnIdThatLeavesTheInboxLeavesTheCursor) {
  cursor.seen = {"a", "gone"};
  EXPECT_TRUE(pass(json::Value::array({alert("a")})));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(cursor.seen, (std::set<std::string>{"a"}));
  EXPECT_FALSE(pass(json::Value::array({alert("a")})));
}

TEST_F(NoticePass, TextsGoToTheNotificationLayerAsTheyStand) {
  // The layer escapes for a server that reads markup; the agent must neither escape nor alter them.
  json::Value notice = alert("m");
  notice["title"] = {{"en", "<b>Sale</b> & more"}};
  notice["body"] = {{"en", "<a href=\"x\">now</a> &amp;"}};
  EXPECT_TRUE(pass(json::Value::array({notice})));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (shell::Notification{"<b>Sale</b> & more", "<a href=\"x\">now</a> &amp;"}));
}

}  // namespace
