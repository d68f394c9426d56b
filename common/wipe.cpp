#include "common/wipe.hpp"

#include <atomic>

namespace ortavo::wipe {
namespace {

std::atomic<Observer> observer{nullptr};

void report(std::string_view what, const void* data, std::size_t size) {
  if (auto seen = observer.load())
    seen(what, std::span<const unsigned char>(static_cast<const unsigned char*>(data), size));
}

}  // namespace

void zero(void* data, std::size_t size) {
  // Volatile writes: the memory is freed next, so plain stores would be dead.
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void set_observer(Observer seen) { observer.store(seen); }

void buffer(std::string_view what, std::span<char> bytes) {
  zero(bytes.data(), bytes.size());
  report(what, bytes.data(), bytes.size());
}

void string(std::string_view what, std::string& text) {
  // The bytes beyond the size may still hold an earlier, longer content;
  // growing to the capacity never moves the text.
  text.resize(text.capacity());
  zero(text.data(), text.size());
  report(what, text.data(), text.size());
  text.clear();
}

void json_strings(std::string_view what, nlohmann::json& value) {
  if (value.is_string()) {
    string(what, value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& member : value) json_strings(what, member);
  }
}

}  // namespace ortavo::wipe
