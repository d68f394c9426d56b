#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/duration.hpp"
#include "common/percent.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"

using namespace std::chrono_literals;

namespace {

TEST(Utf8, ValidityAndUtf16Length) {
  struct Case {
    std::string text;
    bool valid;
    std::size_t units;
  };
  const Case cases[] = {
      {"", true, 0},
      {"abc", true, 3},
      {"\xD0\x9F\xD1\x80\xD0\xB8", true, 3},  // Cyrillic, two bytes each
      {"\xE2\x80\xAE", true, 1},              // U+202E
      {"\xF0\x9F\x98\x80", true, 2},          // outside the Basic Multilingual Plane
      {"\xF4\x8F\xBF\xBF", true, 2},          // U+10FFFF
      {"\xF4\x90\x80\x80", false, 4},         // above U+10FFFF
      {"\xED\xA0\x80", false, 3},             // encoded surrogate
      {"\xC0\xAF", false, 2},                 // overlong
      {"\xE0\x80\xAF", false, 3},             // overlong
      {"\xF0\x9F\x98", false, 3},             // cut short
      {"a\x80z", false, 3},                   // stray continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ortavo::text::is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
    EXPECT_EQ(ortavo::text::utf16_length(c.text), c.units) << testing::PrintToString(c.text);
    const auto mended = ortavo::text::to_valid_utf8(c.text);
    EXPECT_TRUE(ortavo::text::is_valid_utf8(mended));
    EXPECT_EQ(ortavo::text::utf16_length(mended), c.units);
    if (c.valid) {
      EXPECT_EQ(mended, c.text);
    }
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in;
    std::string both;
    std::string end;
  };
  const Case cases[] = {
      {"", "", ""},
      {" \t\n\v\f\r", "", ""},
      {" a b ", "a b", " a b"},
      // U+00A0, U+2003, U+3000 and U+0085 are white space; U+200B and U+FEFF are not.
      {"\xC2\xA0x\xE2\x80\x83\xE3\x80\x80\xC2\x85", "x", "\xC2\xA0x"},
      {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF"},
      // A stray byte is not white space, and trimming stops there.
      {"\xA0 x \x85", "\xA0 x \x85", "\xA0 x \x85"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ortavo::text::trim_white_space(c.in), c.both) << testing::PrintToString(c.in);
    EXPECT_EQ(ortavo::text::trim_white_space_end(c.in), c.end) << testing::PrintToString(c.in);
  }
}

TEST(Percent, EncodesEveryByteButTheUnreserved) {
  EXPECT_EQ(ortavo::percent::encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(ortavo::percent::encode("pro plan/1?&=+%"), "pro%20plan%2F1%3F%26%3D%2B%25");
  EXPECT_EQ(ortavo::percent::encode("\xD1\x8F\x7F"), "%D1%8F%7F");
  EXPECT_EQ(ortavo::percent::encode(std::string("\0", 1)), "%00");
}

TEST(Percent, DecodesEitherCaseAndRefusesBrokenEscapes) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"a%20b", "a b"},    {"%d1%8F", "\xD1\x8F"}, {"+~", "+~"},          {"%00", std::string("\0", 1)},
      {"%", std::nullopt}, {"a%2", std::nullopt},  {"%zz", std::nullopt}, {"%%41", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ortavo::percent::decode(c.in), c.out) << c.in;
  const std::string all_bytes = [] {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
  }();
  EXPECT_EQ(ortavo::percent::decode(ortavo::percent::encode(all_bytes)), all_bytes);
}

TEST(Uuid, CanonicalIsLowerCaseEightFourFourFourTwelve) {
  struct Case {
    const char* text;
    bool canonical;
  };
  const Case cases[] = {
      {"123e4567-e89b-42d3-a456-426614174000", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"123E4567-e89b-42d3-a456-426614174000", false},
      {"{123e4567-e89b-42d3-a456-426614174000}", false},
      {"123e4567-e89b-42d3-a456-42661417400", false},
      {"123e4567-e89b-42d3-a456-4266141740000", false},
      {"123e4567e-89b-42d3-a456-426614174000", false},
      {"123e4567-e89b-42d3-a456-42661417400g", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ortavo::uuid::is_canonical(c.text), c.canonical) << c.text;
}

TEST(Uuid, VersionFourSetsVersionAndVariantBits) {
  ortavo::uuid::Bytes ones;
  ones.fill(0xFF);
  EXPECT_EQ(ortavo::uuid::v4_from_bytes(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(ortavo::uuid::v4_from_bytes({}), "00000000-0000-4000-8000-000000000000");

  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto id = ortavo::uuid::random_v4();
    EXPECT_TRUE(ortavo::uuid::is_canonical(id)) << id;
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(DurationText, LargestUnitWithoutTrailingZeros) {
  struct Case {
    std::chrono::nanoseconds value;
    const char* text;
  };
  const Case cases[] = {
      {0ns, "0ns"},
      {999ns, "999ns"},
      {1us, "1\u00B5s"},
      {1500ns, "1.5\u00B5s"},
      {50ms, "50ms"},
      {1'000'001ns, "1.000001ms"},
      {999'999'999ns, "999.999999ms"},
      {1s, "1s"},
      {15s, "15s"},
      {20500ms, "20.5s"},
      {2'013'500'000ns, "2.0135s"},
      {1'000'000'001ns, "1.000000001s"},
      {600s, "600s"},
      {-50ms, "-50ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(ortavo::duration::to_text(c.value), c.text);
}

}  // namespace
