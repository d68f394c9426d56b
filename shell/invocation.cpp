#include "shell/invocation.hpp"

#include <charconv>

#include "common/wipe.hpp"
#include "shell/concat.hpp"
#include "shell/shell.hpp"

namespace ortavo::shell {

Responder::Responder(OutcomeSink sink) : sink_(std::move(sink)), answered_(!sink_) {}

Responder::Responder(Responder&& other) noexcept : sink_(std::move(other.sink_)), answered_(other.answered_) {
  other.sink_ = nullptr;
  other.answered_ = true;
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (!answered_) answer(Rejected{std::string(dropped_answer_text)});
    sink_ = std::move(other.sink_);
    answered_ = other.answered_;
    other.sink_ = nullptr;
    other.answered_ = true;
  }
  return *this;
}

Responder::~Responder() {
  if (!answered_) answer(Rejected{std::string(dropped_answer_text)});
}

bool Responder::answer(Outcome outcome) {
  if (answered_) return false;
  answered_ = true;
  auto sink = std::move(sink_);
  sink_ = nullptr;
  sink(std::move(outcome));
  return true;
}

bool Responder::resolve(nlohmann::json value) { return answer(Resolved{std::move(value)}); }
bool Responder::resolve_text(std::string json) { return answer(ResolvedText{std::move(json)}); }
bool Responder::resolve_bytes(std::vector<std::uint8_t> bytes) { return answer(ResolvedBytes{std::move(bytes)}); }
bool Responder::reject(nlohmann::json error) { return answer(Rejected{std::move(error)}); }
bool Responder::answered() const { return answered_; }

std::optional<std::uint64_t> parse_channel_reference(const nlohmann::json& value) {
  auto number_of = [](std::string_view digits) -> std::optional<std::uint64_t> {
    std::uint64_t id = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
  };
  if (value.is_string()) {
    constexpr std::string_view prefix = "__CHANNEL__:";
    const auto& text = value.get_ref<const std::string&>();
    if (!std::string_view(text).starts_with(prefix)) return std::nullopt;
    return number_of(std::string_view(text).substr(prefix.size()));
  }
  if (value.is_object() && value.size() == 1) {
    auto found = value.find("__channel");
    if (found != value.end() && found->is_number_unsigned()) return found->get<std::uint64_t>();
  }
  return std::nullopt;
}

Invocation::Invocation(std::shared_ptr<Application> app, std::string window_label, std::string command, InvokeBody body,
                       Responder responder, ChannelResolver channels, std::vector<ortavo::json::Duplicate> repeated)
    : app_(std::move(app)),
      window_label_(std::move(window_label)),
      command_(std::move(command)),
      body_(std::move(body)),
      responder_(std::move(responder)),
      channels_(std::move(channels)),
      repeated_(std::move(repeated)) {}

std::vector<ortavo::json::Duplicate> Invocation::repeated_in(std::string_view key) const {
  return ortavo::json::duplicates_within(repeated_, key);
}

const StateRegistry& Invocation::states() const { return app_->states(); }

std::string Invocation::invalid_args(std::string_view key, std::string_view reason) const {
  return concat("invalid args `", key, "` for command `", command_, "`: ", reason);
}

std::expected<const nlohmann::json*, std::string> Invocation::member(std::string_view key, bool required) const {
  const auto* args = std::get_if<nlohmann::json>(&body_);
  if (args == nullptr)
    return std::unexpected(
        concat("command ", command_, " expected a value for key ", key, " but the IPC call used a bytes payload"));
  if (args->is_object()) {
    auto found = args->find(key);
    if (found != args->end()) return &*found;
  }
  if (!required) return nullptr;
  return std::unexpected(invalid_args(key, concat("command ", command_, " missing required key ", key)));
}

std::expected<nlohmann::json, std::string> Invocation::json_arg(std::string_view key) const {
  auto found = member(key, true);
  if (!found) return std::unexpected(found.error());
  return **found;
}

std::expected<const nlohmann::json*, std::string> Invocation::json_arg_view(std::string_view key) const {
  return member(key, true);
}

void Invocation::wipe_arguments() {
  if (auto* args = std::get_if<nlohmann::json>(&body_)) {
    ortavo::wipe::json_strings("arguments", *args);
  } else {
    auto& raw = std::get<RawBody>(body_);
    ortavo::wipe::buffer("arguments", {reinterpret_cast<char*>(raw.bytes.data()), raw.bytes.size()});
  }
}

std::expected<std::shared_ptr<Channel>, std::string> Invocation::channel_arg(std::string_view key) const {
  auto found = member(key, true);
  if (!found) return std::unexpected(found.error());
  auto id = parse_channel_reference(**found);
  std::shared_ptr<Channel> channel;
  if (id && channels_) channel = channels_(*id);
  if (!channel) return std::unexpected(invalid_args(key, "the value does not name a channel of the calling page"));
  return channel;
}

std::expected<std::reference_wrapper<const RawBody>, std::string> Invocation::raw_body() const {
  if (const auto* raw = std::get_if<RawBody>(&body_)) return std::cref(*raw);
  return std::unexpected(concat("command ", command_, " expected a bytes payload but the IPC call used JSON"));
}

std::expected<std::shared_ptr<Window>, std::string> Invocation::window() const {
  if (auto found = app_->window(window_label_)) return found;
  return std::unexpected(concat("command ", command_, " was not called from a window's web view"));
}

}  // namespace ortavo::shell
