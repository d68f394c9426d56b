// One command invocation from a page: who called, what, with which arguments, and the one answer it gets.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "shell/managed_state.hpp"

namespace ortavo::shell {

class Application;
class Window;

// The answer a page receives: a JSON value, raw bytes (an ArrayBuffer in the page), or a rejection with a JSON
// value, which the page's promise rejects with unchanged.
struct Resolved {
  nlohmann::json value;
};
struct ResolvedBytes {
  std::vector<std::uint8_t> bytes;
};
struct Rejected {
  nlohmann::json error;
};
// A value the host wrote as JSON text itself, so that a record keeps its members in the order written; the page
// receives the text as it stands.
struct ResolvedText {
  std::string json;
};
using Outcome = std::variant<Resolved, ResolvedBytes, Rejected, ResolvedText>;

// Where an outcome goes (the page's reply, a test's record). Called at most once, from any thread.
using OutcomeSink = std::function<void(Outcome)>;

// The answer handle: answered exactly once. The first answer wins and later ones are ignored (they report
// false); a responder dropped without an answer rejects, so a page never waits forever on a lost call.
class Responder {
 public:
  Responder() = default;
  explicit Responder(OutcomeSink sink);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  bool resolve(nlohmann::json value);
  bool resolve_text(std::string json);  // JSON text, written by the host
  bool resolve_bytes(std::vector<std::uint8_t> bytes);
  bool reject(nlohmann::json error);
  bool answer(Outcome outcome);
  bool answered() const;

 private:
  OutcomeSink sink_;
  bool answered_ = true;  // an empty responder has nobody to answer
};

// The text a responder dropped without an answer rejects with.
inline constexpr std::string_view dropped_answer_text = "the command ended without an answer";

// A page's streaming channel: messages reach the page's callback in the order they were sent. A send fails once
// the page that created the channel is gone (its window closed or the page reloaded).
class Channel {
 public:
  virtual ~Channel() = default;
  virtual std::uint64_t id() const = 0;
  virtual std::expected<void, std::string> send(const nlohmann::json& message) = 0;
  // Back-pressure: false while the page has more waiting to be taken than the shell keeps for it. A send is
  // never refused for that; a sender that must not outrun the page waits for room before its next send.
  virtual bool has_room() { return true; }
  // Calls `ready` once, from any thread, when there is room again or the page is gone; at once when there is
  // room now. Never call it with a lock held that `ready` takes.
  // The room is made on the main thread, as the page takes its batches: a sender on the main thread that blocks
  // until `ready` runs waits for ever. Main-thread senders send on and never wait.
  virtual void when_room(std::function<void()> ready) { ready(); }
};

// Looks up a channel of the calling page by its number; null when the page created no such channel.
using ChannelResolver = std::function<std::shared_ptr<Channel>(std::uint64_t)>;

struct RawBody {
  std::vector<std::uint8_t> bytes;
  std::map<std::string, std::string> headers;
};
using InvokeBody = std::variant<nlohmann::json, RawBody>;

// A channel reference as the page writes it inside the arguments: "__CHANNEL__:<n>" (or {"__channel": n}).
std::optional<std::uint64_t> parse_channel_reference(const nlohmann::json& value);

class Invocation {
 public:
  // `repeated`: the members given twice inside the arguments, as the strict reader reported them (pointers
  // relative to the arguments object).
  Invocation(std::shared_ptr<Application> app, std::string window_label, std::string command, InvokeBody body,
             Responder responder, ChannelResolver channels = {}, std::vector<ortavo::json::Duplicate> repeated = {});

  const std::string& command() const { return command_; }
  const std::string& window_label() const { return window_label_; }
  const InvokeBody& body() const { return body_; }
  Application& app() const { return *app_; }
  std::shared_ptr<Application> app_handle() const { return app_; }
  Responder& responder() { return responder_; }

  // Argument decoding. Every failure is the shell's plain text, meant to be the rejection as it stands.
  template <class T>
  std::expected<T, std::string> arg(std::string_view key) const;
  template <class T>
  std::expected<std::optional<T>, std::string> optional_arg(std::string_view key) const;
  std::expected<nlohmann::json, std::string> json_arg(std::string_view key) const;  // any JSON, null included
  // The same in place, without a copy (for arguments that may carry secrets).
  std::expected<const nlohmann::json*, std::string> json_arg_view(std::string_view key) const;
  // Zeroes every string of the arguments (or the raw body) where it lies: the arguments are the shell's copy of
  // what the page sent, and a command whose request carries secrets wipes them before it answers.
  void wipe_arguments();
  std::expected<std::shared_ptr<Channel>, std::string> channel_arg(std::string_view key) const;
  std::expected<std::reference_wrapper<const RawBody>, std::string> raw_body() const;
  // The members given twice inside the argument `key`, pointers relative to its value; a record decoder refuses
  // them, which the parsed value alone no longer shows.
  std::vector<ortavo::json::Duplicate> repeated_in(std::string_view key) const;

  // The calling window: the one whose web view made the call.
  std::expected<std::shared_ptr<Window>, std::string> window() const;

  // A managed state by type; `name` is the argument name the missing-state text reports ("bridge").
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> state(std::string_view name) const {
    if (auto found = states().get<T>()) return found;
    return std::unexpected(missing_state_text(name, command_));
  }

  // The shell's text for an argument that does not decode, for handlers that decode a record themselves.
  std::string invalid_args(std::string_view key, std::string_view reason) const;

  bool resolve(nlohmann::json value) { return responder_.resolve(std::move(value)); }
  bool resolve_text(std::string json) { return responder_.resolve_text(std::move(json)); }
  bool resolve_bytes(std::vector<std::uint8_t> bytes) { return responder_.resolve_bytes(std::move(bytes)); }
  bool reject(nlohmann::json error) { return responder_.reject(std::move(error)); }
  // A refusal in words: the page's promise rejects with the text as a JSON string, as with the shell's own.
  void reject_text(std::string text) { (void)responder_.reject(nlohmann::json(std::move(text))); }

 private:
  const StateRegistry& states() const;
  std::expected<const nlohmann::json*, std::string> member(std::string_view key, bool required) const;

  std::shared_ptr<Application> app_;
  std::string window_label_;
  std::string command_;
  InvokeBody body_;
  Responder responder_;
  ChannelResolver channels_;
  std::vector<ortavo::json::Duplicate> repeated_;
};

// Decodes one JSON value as T (string, bool, double, std::int64_t, std::vector<std::string>, nlohmann::json);
// the error is the JSON reader's message.
template <class T>
std::expected<T, std::string> decode_json_as(const nlohmann::json& value) {
  // The JSON reader would truncate 3.7 to 3 and wrap -3 into a huge unsigned; a whole-number argument takes
  // only a whole number that fits.
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (value.is_number_float()) return std::unexpected(std::string("type must be an integer, but is a fraction"));
    if (value.is_number_unsigned()) {
      if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<T>::max()))
        return std::unexpected(std::string("integer out of range"));
    } else if (value.is_number_integer()) {
      const auto number = value.get<std::int64_t>();
      if (std::is_unsigned_v<T> ? number < 0 : number < std::int64_t(std::numeric_limits<T>::min()))
        return std::unexpected(std::string("integer out of range"));
    }
  }
  try {
    return value.get<T>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

template <class T>
std::expected<T, std::string> Invocation::arg(std::string_view key) const {
  auto found = member(key, true);
  if (!found) return std::unexpected(found.error());
  auto decoded = decode_json_as<T>(**found);
  if (!decoded) return std::unexpected(invalid_args(key, decoded.error()));
  return decoded;
}

template <class T>
std::expected<std::optional<T>, std::string> Invocation::optional_arg(std::string_view key) const {
  auto found = member(key, false);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr || (*found)->is_null()) return std::optional<T>{};
  auto decoded = decode_json_as<T>(**found);
  if (!decoded) return std::unexpected(invalid_args(key, decoded.error()));
  return std::optional<T>(std::move(*decoded));
}

}  // namespace ortavo::shell
