// Wiping the host's own copies of a secret before their memory is freed: a
// request that carries a password passes through several buffers (the page
// message, its parsed arguments, the engine's parameters, the envelope and
// the frame), and none of them may leave the password behind.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace ortavo::wipe {

// Zeroes the bytes with writes the compiler may not drop.
void zero(void* data, std::size_t size);

// Called after each wipe below with what was wiped ("frame", ...) and the
// buffer's bytes as the wipe left them; lets tests see every wipe. None by
// default.
using Observer = void (*)(std::string_view what, std::span<const unsigned char> wiped);
void set_observer(Observer observer);

// The buffer, whole.
void buffer(std::string_view what, std::span<char> bytes);
// The text's whole capacity; the text is empty afterwards.
void string(std::string_view what, std::string& text);
// Every string value inside, each over its whole capacity (member names are
// the record's field names, not secrets).
void json_strings(std::string_view what, nlohmann::json& value);

}  // namespace ortavo::wipe
