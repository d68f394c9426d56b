#include "notice_agent.hpp"

#include <chrono>

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <limits>
#include <utility>
#include <variant>

#include "context.hpp"
#include "ortavo-ipc/client.hpp"
#include "setup.hpp"
#include "window.hpp"

namespace ortavo_app::notice_agent {

namespace json = ortavo::json;
namespace client = ortavo::ipc;
namespace spawn = ortavo::platform::spawn;

namespace {

constexpr const char* cursor_record = "struct Cursor";

std::expected<std::int64_t, std::string> decode_since(const json::Value& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max())
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  return std::unexpected("invalid type: " + json::describe(value) + ", expected i64");
}

std::expected<std::set<std::string>, std::string> decode_seen(const json::Value& value) {
  if (!value.is_array()) return std::unexpected("invalid type: " + json::describe(value) + ", expected a sequence");
  std::set<std::string> seen;
  for (const auto& element : value) {
    if (!element.is_string())
      return std::unexpected("invalid type: " + json::describe(element) + ", expected a string");
    seen.insert(element.get<std::string>());
  }
  return seen;
}

std::expected<Cursor, std::string> decode_fields(const json::Value& since, const json::Value& seen) {
  auto since_value = decode_since(since);
  if (!since_value) return std::unexpected(since_value.error());
  auto seen_value = decode_seen(seen);
  if (!seen_value) return std::unexpected(seen_value.error());
  return Cursor{*since_value, std::move(*seen_value)};
}

bool is_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

const json::Value* member(const json::Value& object, const char* name) {
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

const std::string* string_member(const json::Value& object, const char* name) {
  const json::Value* value = member(object, name);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

void write_cursor(const AgentContext& context) {
  // A failed write leaves the cursor in memory; the file is written again at the next change.
  (void)app_data::write_file_atomic(context.cursor_path, notice_cursor_to_json(context.cursor));
}

// The foreground lock taken and at once let go means the main window does not have the focus. Not taken
// (the interface holds it, or there is no folder) counts as held.
bool foreground_free(const app_data::Environment& environment) {
  return app_data::app_data_lock(environment, window::foreground_lock_name).has_value();
}

void handle_answer(AgentContext& context, const AgentServices& services, const json::Value& answer) {
  const json::Value* inbox = member(answer, "inbox");
  if (!inbox || !inbox->is_object()) return;
  const json::Value* alerts = member(*inbox, "desktopAlerts");
  if (!alerts || !alerts->is_array()) return;

  // Read afresh at every pass: the interface may have changed them since.
  auto store = settings::settings_store_load(app_data::app_data_path(services.environment, settings::file_name));
  const PassRules rules = pass_rules(settings::settings_snapshot(*store),
                                     services.system_language ? services.system_language() : std::string(),
                                     foreground_free(services.environment));
  const auto show = [&](const ortavo::shell::Notification& notification) {
    return services.notifications && services.notifications->show(notification).has_value();
  };
  if (handle_notices(context.cursor, *alerts, rules, show)) write_cursor(context);
}

asio::awaitable<void> fetch(AgentContext& context, const AgentServices& services, const client::ServiceClient& link) {
  auto answer = co_await client::client_request(link, std::string(list_operation), json::Value::object());
  // Any failure ends the pass; the next tick, hello or event tries again.
  if (answer) handle_answer(context, services, *answer);
}

}  // namespace

std::string notice_cursor_to_json(const Cursor& cursor) {
  json::Value seen = json::Value::array();
  for (const auto& id : cursor.seen) seen.push_back(id);
  return json::RecordWriter().field("since", cursor.since).field("seen", seen).finish();
}

std::expected<Cursor, std::string> notice_cursor_from_json(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return std::unexpected(document.error().message);
  const json::Value& value = document->value;
  if (value.is_array()) {
    if (value.size() != 2)
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected " + cursor_record +
                             " with 2 elements");
    return decode_fields(value[0], value[1]);
  }
  if (!value.is_object())
    return std::unexpected("invalid type: " + json::describe(value) + ", expected " + cursor_record);
  for (const char* name : {"since", "seen"}) {
    if (json::has_duplicate(*document, "", name)) return std::unexpected(std::string("duplicate field `") + name + "`");
    if (!value.contains(name)) return std::unexpected(std::string("missing field `") + name + "`");
  }
  return decode_fields(value["since"], value["seen"]);
}

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  if (text.size() < 19) return std::nullopt;
  const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
    const std::string_view part = text.substr(at, count);
    if (!is_digits(part) || part.size() != count) return std::nullopt;
    return number(part);
  };
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  const auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') return std::nullopt;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;  // 60: a leap second

  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    const std::size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return std::nullopt;
  }
  std::int64_t offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    if (text.size() < at + 6 || text[at + 3] != ':') return std::nullopt;
    const auto offset_hours = digits(at + 1, 2), offset_minutes = digits(at + 4, 2);
    if (!offset_hours || !offset_minutes || *offset_hours > 23 || *offset_minutes > 59) return std::nullopt;
    offset = (*offset_hours * 60 + *offset_minutes) * 60;
    if (text[at] == '-') offset = -offset;
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
}

std::string pick_localized_text(const json::Value& value, std::string_view tag) {
  if (!value.is_object()) return {};
  const std::string whole(tag);
  const std::string primary(tag.substr(0, tag.find_first_of("-_")));
  for (const std::string& name : {whole, primary, std::string("en"), std::string("ru")}) {
    const std::string* text = string_member(value, name.c_str());
    if (text && !text->empty()) return *text;
  }
  return {};
}

PassRules pass_rules(const settings::UiSettings& settings, std::string_view system_language, bool foreground_free) {
  PassRules rules;
  rules.tag = settings.locale ? *settings.locale : (system_language == "ru" ? "ru" : "en");
  bool category_on = true;
  if (auto categories = settings.extra.find("notificationCategories");
      categories != settings.extra.end() && categories->second.is_object()) {
    // Only a boolean decides; any other value leaves notices on.
    const json::Value* notice = member(categories->second, "notice");
    if (notice && notice->is_boolean()) category_on = notice->get<bool>();
  }
  rules.show = settings.notifications_enabled && category_on && foreground_free;
  return rules;
}

bool handle_notices(Cursor& cursor, const json::Value& alerts, const PassRules& rules,
                    const std::function<bool(const ortavo::shell::Notification&)>& show) {
  std::set<std::string> seen;
  // An answer may list one id twice: the notice is handled once per pass, at its last place.
  std::set<std::string> handled;
  for (auto alert = alerts.rbegin(); alert != alerts.rend(); ++alert) {
    if (!alert->is_object()) continue;
    const std::string* id = string_member(*alert, "id");
    if (!id) continue;
    const std::string* published = string_member(*alert, "publishedAt");
    const std::optional<std::int64_t> instant = published ? parse_rfc3339(*published) : std::nullopt;
    if (!instant || *instant < cursor.since) continue;
    const std::string* audience = string_member(*alert, "audience");
    if (!audience || (*audience != "all" && *audience != "windows")) continue;
    if (!handled.insert(*id).second) continue;

    if (cursor.seen.contains(*id) || !rules.show) {
      // Seen before, or passed over while notices may not show: never shown later.
      seen.insert(*id);
      continue;
    }
    const json::Value none;
    const json::Value* title = member(*alert, "title");
    const json::Value* body = member(*alert, "body");
    const ortavo::shell::Notification notification{pick_localized_text(title ? *title : none, rules.tag),
                                                   pick_localized_text(body ? *body : none, rules.tag)};
    // A toast that fails stays unrecorded and is tried again at the next pass.
    if (show(notification)) seen.insert(*id);
  }
  if (seen == cursor.seen) return false;
  cursor.seen = std::move(seen);
  return true;
}

asio::awaitable<bool> notice_agent_main(AgentContext& context, const AgentServices& services) {
  using namespace asio::experimental::awaitable_operators;
  using Status = ortavo::async::Receiver<client::ClientEvent>::TryStatus;
  auto executor = co_await asio::this_coro::executor;

  auto [sender, events] = ortavo::async::make_channel<client::ClientEvent>(client_event_capacity);
  client::ClientConfig config = services.client_config ? services.client_config() : client::default_client_config();
  config.client_version = std::string(context::version);
  client::StartedClient started = client::client_start(executor, std::move(config), std::move(sender));

  asio::steady_timer timer(executor);
  // The first tick comes at once; ticks missed while a pass ran come one after the other.
  auto next_tick = std::chrono::steady_clock::now();
  // The agent lives for the user's session, not for ever: its end is asked for between passes.
  auto next_check = next_tick + services.session_check;
  const auto session_over = [&] {
    if (!services.session_ended || std::chrono::steady_clock::now() < next_check) return false;
    next_check = std::chrono::steady_clock::now() + services.session_check;
    return services.session_ended();
  };
  bool restart = false;
  for (;;) {
    if (session_over()) break;
    std::optional<client::ClientEvent> message;
    bool tick = std::chrono::steady_clock::now() >= next_tick;
    if (!tick) {
      auto [status, item] = events.try_receive();
      if (status == Status::closed) break;
      if (status == Status::item) {
        message = std::move(item);
      } else {
        timer.expires_at(services.session_ended ? std::min(next_tick, next_check) : next_tick);
        std::error_code cancelled;
        auto woken =
            co_await (events.receive() || timer.async_wait(asio::redirect_error(asio::use_awaitable, cancelled)));
        if (woken.index() == 1) {
          if (std::chrono::steady_clock::now() < next_tick) continue;  // woken for the session's check
          tick = true;
        } else if (auto& received = std::get<0>(woken)) {
          message = std::move(received);
        } else {
          break;  // every sender is gone
        }
      }
    }

    if (tick) {
      next_tick += services.poll_interval;
      if (replaced::executable_settled(context.baseline, context.pending, services.metadata(context.executable))) {
        restart = true;
        break;
      }
      co_await fetch(context, services, *started.client);
      continue;
    }
    const bool wanted = std::holds_alternative<client::client_event::Hello>(*message) ||
                        (std::holds_alternative<client::client_event::Event>(*message) &&
                         std::get<client::client_event::Event>(*message).event.name == notifications_event);
    if (wanted) co_await fetch(context, services, *started.client);
  }

  timer.cancel();
  started.task.abort();
  started.client.reset();
  events.reset();
  co_return restart;
}

void run_notice_agent(const AgentServices& services) {
  // Every early end lets go of what was taken before it.
  auto lock = app_data::app_data_lock(services.environment, setup::notice_agent_lock_name);
  if (!lock) return;
  auto cursor_path = app_data::app_data_path(services.environment, cursor_file_name);
  if (!cursor_path) return;
  std::optional<std::filesystem::path> executable = services.executable ? services.executable() : std::nullopt;
  if (!executable) return;
  auto baseline = services.metadata(*executable);
  if (!baseline) return;

  std::expected<Cursor, std::string> cursor = std::unexpected(std::string());
  if (auto text = ortavo::platform::files::read_file(*cursor_path)) cursor = notice_cursor_from_json(*text);
  // Without a readable cursor only notices from now on count: earlier ones were never meant for this user.
  if (!cursor) cursor = Cursor{services.now_seconds ? services.now_seconds() : 0, {}};
  AgentContext context{*executable, *baseline, std::nullopt, std::move(*cursor), *cursor_path};
  write_cursor(context);

  bool restart = false;
  {
    asio::io_context runtime(1);
    // The signals of a log-off end the agent where it stands; the lock is let go below all the same.
    asio::signal_set ending(runtime);
    for (int signal : services.end_signals) ending.add(signal);
    if (!services.end_signals.empty())
      ending.async_wait([&](const std::error_code& error, int) {
        if (!error) runtime.stop();
      });
    asio::co_spawn(runtime, notice_agent_main(context, services), [&](std::exception_ptr error, bool again) {
      restart = !error && again;
      ending.cancel();
      // What the aborted link task still has pending is dropped with the runtime.
      runtime.stop();
    });
    runtime.run();
  }
  // The successor must find the lock free.
  lock.reset();
  if (restart && services.spawner) start_notice_agent(*services.spawner, *executable);
}

void start_notice_agent(spawn::Spawner& spawner, const std::filesystem::path& executable) {
  (void)spawner.spawn({executable, {std::string(agent_switch)}, spawn::Stdio::null_device});
}

}  // namespace ortavo_app::notice_agent
