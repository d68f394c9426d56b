// The user's interface language as the locale environment gives it.
#pragma once

#include <string>

#include "platform/process.hpp"

namespace ortavo::platform::locale {

// The primary language of LC_ALL, else LC_MESSAGES, else LANG (the first that
// is set and not empty), in lower case: "ru" for "ru_RU.UTF-8". Empty for the
// "C" and "POSIX" locales and when none is set.
std::string ui_language(const process::Environment& environment);

}  // namespace ortavo::platform::locale
