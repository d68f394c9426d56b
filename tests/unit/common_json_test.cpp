#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "common/json.hpp"

namespace json = ortavo::json;

namespace {

struct Rejected {
  std::string name;
  std::string text;
  friend void PrintTo(const Rejected& r, std::ostream* os) { *os << r.name; }
};

class JsonRejects : public testing::TestWithParam<Rejected> {};

TEST_P(JsonRejects, WithAReason) {
  auto doc = json::parse(GetParam().text);
  ASSERT_FALSE(doc.has_value()) << json::write(doc->value);
  EXPECT_FALSE(doc.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRejects,
    testing::Values(
        Rejected{"Empty", ""}, Rejected{"OnlyBlanks", " \t\r\n"}, Rejected{"ByteOrderMark", "\xEF\xBB\xBF{}"},
        Rejected{"TrailingValue", "{} {}"}, Rejected{"TrailingText", "1 x"}, Rejected{"FormFeedAfter", "{}\f"},
        Rejected{"NonBreakingSpaceAfter", "{}\xC2\xA0"},
        // nlohmann stops at NUL; whatever follows must still count.
        Rejected{"NulThenGarbage", std::string("{}\0garbage", 10)}, Rejected{"NulInString", std::string("\"a\0b\"", 5)},
        Rejected{"Overflow", "1e400"}, Rejected{"NegativeOverflow", "[-1e400]"}, Rejected{"LeadingZero", "01"},
        Rejected{"TrailingComma", "[1,]"}, Rejected{"SingleQuotes", "'a'"}, Rejected{"Comment", "/*x*/1"},
        Rejected{"InvalidUtf8", "\"\xFF\""}, Rejected{"OverlongUtf8", "\"\xC0\xAF\""},
        Rejected{"EncodedSurrogate", "\"\xED\xA0\x80\""}, Rejected{"LoneSurrogateEscape", "\"\\ud800\""},
        Rejected{"RawControlCharacter", "\"a\nb\""}, Rejected{"NaNLiteral", "NaN"}, Rejected{"BareMinus", "-"},
        Rejected{"NoFractionDigits", "1."}, Rejected{"NoExponentDigits", "1e+"}, Rejected{"PlusSign", "+1"},
        Rejected{"NoIntegerPart", ".5"}, Rejected{"CutLiteral", "tru"}, Rejected{"MissingComma", "[1 2]"},
        Rejected{"MissingColon", R"({"a" 1})"}, Rejected{"TrailingMemberComma", R"({"a":1,})"},
        Rejected{"NumberAsName", "{1:2}"}, Rejected{"UnknownEscape", R"("\x")"},
        Rejected{"ShortUnicodeEscape", R"("\u12")"}, Rejected{"HighSurrogateThenLetter", R"("\ud800\u0041")"},
        Rejected{"LoneLowSurrogateEscape", R"("\udc00")"}, Rejected{"Unterminated", "\"abc"},
        Rejected{"UnclosedArray", "[1"}, Rejected{"AboveUnicode", "\"\xF4\x90\x80\x80\""},
        Rejected{"OverlongThreeBytes", "\"\xE0\x80\xAF\""}, Rejected{"CutSequence", "\"\xE2\x82\""}),
    [](const auto& info) { return info.param.name; });

TEST(JsonParse, AnOutOfRangeNumberIsQuotedOnlyInPart) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[1e400]", "number out of range: 1e400"},
      {"-" + std::string(31, '9') + "e999", "number out of range: -" + std::string(31, '9') + "..."},
      {"1" + std::string(1 << 20, '0'), "number out of range: 1" + std::string(31, '0') + "..."},
  };
  for (const auto& c : cases) {
    auto doc = json::parse(c.text);
    ASSERT_FALSE(doc.has_value()) << c.message;
    EXPECT_EQ(doc.error().message, c.message);
  }
}

TEST(JsonParse, AcceptsTheFourBlanksAroundTheValue) {
  auto doc = json::parse(" \t\r\n{\"a\":[1, 2]}\n\r\t ");
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  EXPECT_EQ(json::write(doc->value), R"({"a":[1,2]})");
}

TEST(JsonParse, ReadsEveryKindOfValue) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {R"({"a":[true,false,null,{},[]],"b":"x"})", R"({"a":[true,false,null,{},[]],"b":"x"})"},
      {R"("\u0000\u00FF\uD83D\uDE00")", "\"\\u0000\u00FF\U0001F600\""},
      {"-0", "0"},
      {"1e-400", "0.0"},  // below a double's range reads as zero, as the C library reads it
      {"2.5E+3", "2500.0"},
      {"[ 1 , -2 ]", "[1,-2]"},
  };
  for (const auto& c : cases) {
    auto doc = json::parse(c.text);
    ASSERT_TRUE(doc.has_value()) << c.text << ": " << doc.error().message;
    EXPECT_EQ(json::write(doc->value), c.written) << c.text;
  }
}

TEST(JsonParse, NestingLimitCountsEveryLevel) {
  auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_TRUE(json::parse(nested(128)).has_value());
  EXPECT_FALSE(json::parse(nested(129)).has_value());
  EXPECT_TRUE(json::parse(nested(3), 3).has_value());
  EXPECT_FALSE(json::parse(R"({"a":{"b":[1]}})", 2).has_value());
  // Far beyond the limit must fail cleanly, not exhaust the stack.
  EXPECT_FALSE(json::parse(nested(100000)).has_value());
}

TEST(JsonParse, KeepsIntegersApartFromOtherNumbers) {
  struct Case {
    const char* text;
    bool integer;
    bool is_unsigned;
  };
  const Case cases[] = {
      {"0", true, true},
      {"7", true, true},
      {"-1", true, false},
      {"9223372036854775807", true, true},
      {"-9223372036854775808", true, false},
      {"18446744073709551615", true, true},
      {"18446744073709551616", false, false},  // too large for u64
      {"-9223372036854775809", false, false},  // too small for i64
      {"1.0", false, false},
      {"1e2", false, false},
      {"1E2", false, false},
      {"-0.0", false, false},
  };
  for (const auto& c : cases) {
    auto doc = json::parse(c.text);
    ASSERT_TRUE(doc.has_value()) << c.text;
    EXPECT_EQ(doc->value.is_number_integer(), c.integer) << c.text;
    EXPECT_EQ(doc->value.is_number_unsigned(), c.is_unsigned) << c.text;
    EXPECT_TRUE(doc->value.is_number()) << c.text;
  }
  EXPECT_EQ(json::parse("18446744073709551615")->value.get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(json::parse("-9223372036854775808")->value.get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
}

TEST(JsonParse, ReportsEachRepeatedMemberWithItsObjectPointer) {
  auto doc = json::parse(R"({"a":1,"a":2,"n":{"x":[{"k/~":1,"k/~":{"q":1}}],"x":3},"a":{"z":true}})");
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  const std::vector<json::Duplicate> expected = {{"", "a"}, {"/n/x/0", "k/~"}, {"/n", "x"}, {"", "a"}};
  EXPECT_EQ(doc->duplicates, expected);
  EXPECT_EQ(json::write(doc->value), R"({"a":{"z":true},"n":{"x":3}})");
  EXPECT_TRUE(json::has_duplicate(*doc, "", "a"));
  EXPECT_TRUE(json::has_duplicate(*doc, "/n", "x"));
  EXPECT_FALSE(json::has_duplicate(*doc, "", "n"));
  EXPECT_FALSE(json::has_duplicate(*doc, "/n", "a"));

  // The escaped pointer still names the right object.
  auto nested = json::parse(R"({"a/b":{"~":{"m":1,"m":2}}})");
  ASSERT_TRUE(nested.has_value());
  EXPECT_TRUE(json::has_duplicate(*nested, "/a~1b/~0", "m"));
}

TEST(JsonParse, KeepsValidUtf8AndEscapesAsText) {
  auto doc = json::parse(R"(["\u00e9\ud83d\ude00", "é😀", "\"\\\/\b\f\n\r\t"])");
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  EXPECT_EQ(doc->value[0], "é😀");
  EXPECT_EQ(doc->value[1], "é😀");
  EXPECT_EQ(doc->value[2], "\"\\/\b\f\n\r\t");
}

TEST(JsonWrite, DoublesInTheirShortestForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {360.0, "360.0"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.0135, "-2.0135"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.25e16, "1.25e16"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-6, "1e-6"},
      {-1.5e-7, "-1.5e-7"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::write_double(c.value), c.text);
    if (std::string(c.text) != "null") {
      auto back = json::parse(c.text);
      ASSERT_TRUE(back.has_value()) << c.text;
      EXPECT_EQ(back->value.get<double>(), c.value) << c.text;
      EXPECT_EQ(std::signbit(back->value.get<double>()), std::signbit(c.value)) << c.text;
    }
  }
}

TEST(JsonWrite, CompactInByteOrderWithIntegersKept) {
  auto doc = json::parse(R"({"b":1e2,"a":[1,-2,18446744073709551615,2.50],"B":null,"\u00e9":true,"_":{}})");
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  EXPECT_EQ(json::write(doc->value), R"({"B":null,"_":{},"a":[1,-2,18446744073709551615,2.5],"b":100.0,"é":true})");
}

TEST(JsonQuote, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},           {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"}, {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"é😀 \u2028", "\"é😀 \u2028\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::quote(c.in), c.out);
    auto back = json::parse(c.out);
    ASSERT_TRUE(back.has_value()) << c.out;
    EXPECT_EQ(back->value.get<std::string>(), c.in);
  }
}

TEST(JsonRecordWriter, KeepsTheCallersFieldOrder) {
  json::RecordWriter compact;
  compact.field("since", -5).field("seen", json::Value::array({"a", "b"})).field("w", 2.0);
  EXPECT_EQ(compact.finish(), R"({"since":-5,"seen":["a","b"],"w":2.0})");

  json::RecordWriter inner;
  inner.field("kind", "ui").field("name", "x");
  json::RecordWriter outer;
  outer.field("version", 1).raw_field("client", inner.finish()).field("a", true);
  EXPECT_EQ(outer.finish(), R"({"version":1,"client":{"kind":"ui","name":"x"},"a":true})");

  json::RecordWriter pretty(json::Layout::pretty);
  pretty.field("version", 1)
      .field("theme", nullptr)
      .field("nested", json::parse(R"({"z":[1,{}],"a":{"e":[]}})")->value)
      .field("x", "é\"");
  EXPECT_EQ(pretty.finish(),
            "{\n"
            "  \"version\": 1,\n"
            "  \"theme\": null,\n"
            "  \"nested\": {\n"
            "    \"a\": {\n"
            "      \"e\": []\n"
            "    },\n"
            "    \"z\": [\n"
            "      1,\n"
            "      {}\n"
            "    ]\n"
            "  },\n"
            "  \"x\": \"é\\\"\"\n"
            "}");

  EXPECT_EQ(json::RecordWriter(json::Layout::pretty).finish(), "{}");
  EXPECT_EQ(json::RecordWriter().finish(), "{}");

  // Records written so keep their order inside an array too.
  EXPECT_EQ(json::array_of_texts({R"({"z":1,"a":2})", "null"}), R"([{"z":1,"a":2},null])");
  EXPECT_EQ(json::array_of_texts({}), "[]");
}

TEST(JsonDescribe, NamesWhatWasFound) {
  struct Case {
    const char* text;
    const char* description;
  };
  const Case cases[] = {
      {R"("x")", R"(string "x")"}, {"5", "integer `5`"}, {"-5", "integer `-5`"}, {"1.5", "floating point `1.5`"},
      {"true", "boolean `true`"},  {"null", "null"},     {"{}", "map"},          {"[]", "sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::describe(json::parse(c.text)->value), c.description) << c.text;
}

}  // namespace

namespace {

TEST(JsonParse, ErrorTextIsValidUtf8EvenForIllFormedInput) {
  auto doc = json::parse("[\"\xC3\x28\"]");
  ASSERT_FALSE(doc.has_value());
  auto quoted = json::parse(json::quote(doc.error().message));
  EXPECT_TRUE(quoted.has_value()) << doc.error().message;
}

}  // namespace
