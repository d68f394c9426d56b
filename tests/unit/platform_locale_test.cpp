#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/locale.hpp"

namespace {

namespace process = ortavo::platform::process;

TEST(UiLanguage, TheFirstLocaleVariableThatIsSetNamesThePrimaryLanguage) {
  struct Row {
    std::map<std::string, std::string> variables;
    const char* language;
  };
  const std::vector<Row> rows = {
      {{{"LANG", "ru_RU.UTF-8"}}, "ru"},
      {{{"LC_MESSAGES", "de_AT@euro"}, {"LANG", "ru_RU.UTF-8"}}, "de"},
      {{{"LC_ALL", "pt-BR"}, {"LC_MESSAGES", "de_AT"}}, "pt"},
      {{{"LC_ALL", ""}, {"LANG", "RU_ru"}}, "ru"},
      {{{"LANG", "C.UTF-8"}}, ""},
      {{{"LC_ALL", "POSIX"}, {"LANG", "ru_RU"}}, ""},
      {{}, ""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ortavo::platform::locale::ui_language(process::fixed_environment(row.variables)), row.language);
}

}  // namespace
