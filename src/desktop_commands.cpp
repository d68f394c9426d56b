#include "desktop_commands.hpp"

#include <memory>
#include <utility>

#include "api_config.hpp"
#include "deeplink.hpp"
#include "desktop_services.hpp"
#include "file_services.hpp"
#include "notify.hpp"
#include "outbox.hpp"
#include "setup.hpp"

namespace ortavo_app::desktop_commands {

namespace shell = ortavo::shell;
using desktop_services::DesktopServices;

namespace {

constexpr std::string_view services_name = "services";

void answer_open(Invocation& invocation, const std::expected<void, ipc::ErrorPair>& opened) {
  if (!opened) return (void)invocation.reject(ipc::error_pair_to_json(opened.error()));
  invocation.resolve(nullptr);
}

void answer_file(Invocation& invocation, file_services::FileResult result) {
  if (!result) return (void)invocation.reject(std::string(file_services::file_error_reason(result.error())));
  invocation.resolve(std::move(*result));
}

// The calling window first, then the services: the file commands need both.
template <class Body>
void with_files(Invocation& invocation, Body body) {
  auto window = invocation.window();
  if (!window) return (void)invocation.reject(std::move(window.error()));
  auto services = invocation.state<DesktopServices>(services_name);
  if (!services) return (void)invocation.reject(std::move(services.error()));
  if (!(*services)->dialogs)
    return (void)invocation.reject(std::string(file_services::file_error_reason(file_services::FileFailure::failed)));
  const file_services::Files files{*(*services)->dialogs,
                                   (*services)->files ? *(*services)->files : ortavo::platform::files::system_files()};
  answer_file(invocation, body(files));
}

}  // namespace

void toast(Invocation& invocation, const CommandRuntime&) {
  auto category = invocation.arg<std::string>("category");
  if (!category) return (void)invocation.reject(std::move(category.error()));
  auto title = invocation.arg<std::string>("title");
  if (!title) return (void)invocation.reject(std::move(title.error()));
  auto body = invocation.arg<std::string>("body");
  if (!body) return (void)invocation.reject(std::move(body.error()));
  auto services = invocation.app().state<DesktopServices>();
  const app_data::Environment environment =
      services && services->environment ? services->environment : ortavo::platform::process::system_environment();
  const auto outcome = notify::toast(invocation.app(), *category, *title, *body,
                                     [&] { return setup::notice_agent_running(environment); });
  invocation.resolve(std::string(notify::toast_outcome_name(outcome)));
}

void open_url(Invocation& invocation, const CommandRuntime&) {
  auto url = invocation.arg<std::string>("url");
  if (!url) return (void)invocation.reject(std::move(url.error()));
  answer_open(invocation, api_config::open_in_browser(invocation.app().service<shell::UrlOpener>().get(), *url));
}

void api_config(Invocation& invocation, const CommandRuntime&) {
  const auto& config = api_config::load_api_config();
  invocation.resolve_text(
      ortavo::json::RecordWriter()
          .field("websiteUrl", config.website_url)
          .field("checkoutUrl", config.checkout_url ? ortavo::json::Value(*config.checkout_url) : ortavo::json::Value())
          .finish());
}

void deep_link_take(Invocation& invocation, const CommandRuntime&) {
  auto box = invocation.state<deeplink::DeepLinkBox>("box");
  if (!box) return (void)invocation.reject(std::move(box.error()));
  auto link = (*box)->take();
  invocation.resolve(link ? ortavo::json::Value(std::move(*link)) : ortavo::json::Value());
}

void outbox_take(Invocation& invocation, const CommandRuntime&) {
  auto outbox = invocation.state<outbox::Outbox>("outbox");
  if (!outbox) return (void)invocation.reject(std::move(outbox.error()));
  invocation.resolve_text(outbox::outbox_records_to_json_text(outbox::outbox_take(**outbox)));
}

void outbox_migrated(Invocation& invocation, const CommandRuntime&) {
  auto outbox = invocation.state<outbox::Outbox>("outbox");
  if (!outbox) return (void)invocation.reject(std::move(outbox.error()));
  outbox::outbox_migrated(**outbox);
  invocation.resolve(nullptr);
}

void open_website(Invocation& invocation, const CommandRuntime&) {
  answer_open(invocation, api_config::open_in_browser(invocation.app().service<shell::UrlOpener>().get(),
                                                      api_config::load_api_config().website_url));
}

void open_checkout(Invocation& invocation, const CommandRuntime&) {
  auto plan = invocation.arg<std::string>("plan");
  if (!plan) return (void)invocation.reject(std::move(plan.error()));
  answer_open(invocation,
              api_config::open_in_browser(invocation.app().service<shell::UrlOpener>().get(),
                                          api_config::checkout_address(api_config::load_api_config(), *plan)));
}

void save_file(Invocation& invocation, const CommandRuntime&) {
  auto window = invocation.window();
  if (!window) return (void)invocation.reject(std::move(window.error()));
  auto suggested = invocation.arg<std::string>("suggestedName");
  if (!suggested) return (void)invocation.reject(std::move(suggested.error()));
  auto text = invocation.arg<std::string>("text");
  if (!text) return (void)invocation.reject(std::move(text.error()));
  with_files(invocation,
             [&](const file_services::Files& files) { return file_services::save_file(files, *suggested, *text); });
}

void save_attachment_file(Invocation& invocation, const CommandRuntime&) {
  auto body = invocation.raw_body();
  const shell::RawBody* raw = body ? &body->get() : nullptr;
  with_files(invocation, [&](const file_services::Files& files) -> file_services::FileResult {
    if (raw == nullptr) return std::unexpected(file_services::FileFailure::failed);
    return file_services::save_attachment_file(files, raw->bytes, raw->headers);
  });
}

void open_text_file(Invocation& invocation, const CommandRuntime&) {
  with_files(invocation, [](const file_services::Files& files) {
    return file_services::open_file_as_text(files, file_services::FileDialogKind::text, file_services::text_limit);
  });
}

void open_key_file(Invocation& invocation, const CommandRuntime&) {
  with_files(invocation, [](const file_services::Files& files) {
    return file_services::open_file_as_text(files, file_services::FileDialogKind::ssh_keys, file_services::key_limit);
  });
}

void open_attachment(Invocation& invocation, const CommandRuntime&) {
  with_files(invocation, [](const file_services::Files& files) { return file_services::open_attachment(files); });
}

void take_attachment(Invocation& invocation, const CommandRuntime&) {
  invocation.resolve_bytes(file_services::take_attachment());
}

void power_status(Invocation& invocation, const CommandRuntime&) {
  auto services = invocation.app().state<DesktopServices>();
  std::optional<ortavo::platform::power::SystemPowerStatus> status;
  if (services && services->power) status = services->power->status();
  // The record's members in their defined order.
  const ortavo::json::Value record = notify::power_record(status);
  // The probe started with the event loop and ends within its limit, long before the page asks.
  std::optional<std::string> renderer;
  if (services && services->graphics_renderer.valid()) renderer = services->graphics_renderer.get();
  invocation.resolve_text(
      ortavo::json::RecordWriter()
          .field("pluggedIn", record.at("pluggedIn"))
          .field("batteryPercent", record.at("batteryPercent"))
          .field("saverOn", record.at("saverOn"))
          .field("graphicsRenderer", renderer ? ortavo::json::Value(*renderer) : ortavo::json::Value())
          .finish());
}

void clipboard_ephemeral(Invocation& invocation, const CommandRuntime&) {
  auto text = invocation.arg<std::string>("text");
  if (!text) return (void)invocation.reject(std::move(text.error()));
  auto services = invocation.app().state<DesktopServices>();
  if (!services || !services->clipboard) return (void)invocation.reject(std::string(notify::clipboard_busy));
  std::weak_ptr<shell::Application> app = invocation.app_handle();
  auto on_main = [app](std::function<void()> work) {
    if (auto held = app.lock()) (void)held->run_on_main_wait(std::move(work));
  };
  auto copied = notify::clipboard_ephemeral(services->clipboard, std::move(*text), services->clipboard_clear_after,
                                            std::move(on_main));
  if (!copied) return (void)invocation.reject(std::move(copied.error()));
  invocation.resolve(nullptr);
}

void killswitch_elevated(Invocation& invocation, const CommandRuntime&) {
  auto mode = invocation.arg<std::string>("mode");
  if (!mode) return (void)invocation.reject(std::move(mode.error()));
  auto lan = invocation.optional_arg<bool>("allowLocalNetwork");
  if (!lan) return (void)invocation.reject(std::move(lan.error()));
  auto services = invocation.app().state<DesktopServices>();
  if (!services || !services->elevation || !services->run_blocking)
    return (void)invocation.resolve(std::string("unavailable"));
  // The invocation goes along with the work; the responder answers from the pool's thread.
  auto moved = std::make_shared<Invocation>(std::move(invocation));
  services->run_blocking([moved, services, mode = std::move(*mode), lan = *lan] {
    moved->resolve(std::string(
        notify::killswitch_elevated(*services->elevation, services->executable, mode, lan, services->helper_limit)));
  });
}

}  // namespace ortavo_app::desktop_commands
