#include "platform/locale.hpp"

#include <string_view>

namespace ortavo::platform::locale {

std::string ui_language(const process::Environment& environment) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = environment(name);
    if (!value || value->empty()) continue;
    std::string_view text = *value;
    text = text.substr(0, text.find_first_of("_.@-"));
    if (text == "C" || text == "POSIX") return {};
    std::string language;
    for (char c : text) language += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return language;
  }
  return {};
}

}  // namespace ortavo::platform::locale
