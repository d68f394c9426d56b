#include "platform/module.hpp"

#include <dlfcn.h>

namespace ortavo::platform::module {

std::expected<EntryPoint, std::string> load_entry_point(const std::filesystem::path& module, const char* symbol) {
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::unexpected(std::string(::dlerror()));
  void* found = ::dlsym(handle, symbol);
  if (!found) {
    std::string error = ::dlerror();
    ::dlclose(handle);
    return std::unexpected(std::move(error));
  }
  return reinterpret_cast<EntryPoint>(found);
}

}  // namespace ortavo::platform::module
