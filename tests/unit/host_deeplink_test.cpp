#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "deeplink.hpp"

namespace {

using ortavo_app::deeplink::deep_link_from_arg;

TEST(DeepLinkRecognition, AcceptsShareLinksAsGivenAndRefusesTheRest) {
  const std::string long_prefix = "ortavo://split-set/1/";
  const std::string at_limit = long_prefix + std::string(65536 - long_prefix.size(), 'a');
  struct Case {
    std::string argument;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {"ortavo://split-set/12/Ab-_9", "ortavo://split-set/12/Ab-_9"},
      {"OrTaVo://SPLIT-SET/0/t", "OrTaVo://SPLIT-SET/0/t"},
      {" \t\u00a0ortavo://split-set/5/tok///\u2003\n", "ortavo://split-set/5/tok///"},
      {at_limit, at_limit},
      {at_limit + "a", std::nullopt},
      {"ortavo://split-set/5///", std::nullopt},  // empty once the trailing "/" go
      {"ortavo://split-set//tok", std::nullopt},
      {"ortavo://split-set/+5/tok", std::nullopt},
      {"ortavo://split-set/5a/tok", std::nullopt},
      {"ortavo://split-set/5", std::nullopt},
      {"ortavo://split-set/5/to/k", std::nullopt},
      {"ortavo://split-set/5/to.k", std::nullopt},
      {"ortavo://split-set/5/to%20k", std::nullopt},
      {"ortavo://split-set/5/t\u00e9", std::nullopt},
      {"ortavo://split-sets/5/tok", std::nullopt},
      {"ortava://split-set/5/tok", std::nullopt},
      {"ortavo:/", std::nullopt},
      {"ortavo:\u00e9split-set/5/tok", std::nullopt},  // a character split by the prefix's end
      {"--minimized", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deep_link_from_arg(c.argument), c.link) << c.argument.substr(0, 40);
  }
}

TEST(DeepLinkBox, KeepsTheLatestLinkUntilItIsTaken) {
  ortavo_app::deeplink::DeepLinkBox box;
  EXPECT_EQ(box.take(), std::nullopt);
  ortavo_app::deeplink::deep_link_box_set(box, "ortavo://split-set/1/a");
  ortavo_app::deeplink::deep_link_box_set(box, "ortavo://split-set/2/b");
  EXPECT_EQ(box.take(), "ortavo://split-set/2/b");
  EXPECT_EQ(box.take(), std::nullopt);
}

}  // namespace
