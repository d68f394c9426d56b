// The yardstick of the start-up, idle and memory measurements: one window with one web view that loads the
// client's own page from the same embedded assets and protocol, and nothing else (no services, no set-up hook,
// no host commands). So that it is the same page in the same state as the client's, it
//  - composes as the client's web views do on this machine's GL (through GL, or not on a software rasteriser);
//  - gives the page a stand-in of the page bridge that answers the start-up reads as a freshly installed client
//    does against an engine that is signed out (what the benchmarks' private folders give), so the page shows
//    the same first screen, sign-in, and not the "service not responding" one a page without any host shows.
// The stand-in answers from a fixed table (the dev engine's answers, with empty lists where its demo holds
// made-up servers and proxies): no engine, no store, no thread of ours behind it. Every other command is
// refused, as a host without it would.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "context.hpp"
#include "graphics.hpp"
#include "shell/gtk/app_protocol.hpp"

namespace {

// Answers by command name; "ipc_call" answers by the engine operation it carries. A listener or a channel is a
// number and nothing is ever sent on it: the page stays as it first drew.
constexpr const char* stand_in_bridge = R"js((() => {
  const hostAnswers = {
    app_version: VERSION,
    settings_get: null,
    settings_set: null,
    power_status: { pluggedIn: true, saverOn: false, graphicsRenderer: RENDERER },
    subscribe_events: null,
    service_link: 'ready',
    service_hello: null,
    deep_link_take: null,
    window_reveal: null,
    tray_update: null,
    journal_write: null,
    outbox_take: [],
    api_config: null,
    autostart_get: false,
    webview2_present: true,
  };
  const engineAnswers = {
    bootstrap: { bootstrap: { maintenance: { active: false }, minimumSupportedVersion: '1.0.0', update: 'none',
                              latestVersion: VERSION, features: { 'connection.variants': false } } },
    'auth.status': { state: 'signed-out' },
    'killswitch.get': { killswitch: { mode: 'off', engaged: false } },
    status: { tunnel: { state: 'stopped' } },
    capabilities: { capabilities: { engines: [{ protocolId: 'awg', engineId: 'dev', engineVersion: '0.0.0-dev',
                                                engineAbiVersion: 1, configSchemaVersions: [1], transports: ['udp'],
                                                features: [] }] } },
    'connection.mode.get': { connectionMode: { mode: 'tun', activeMode: 'tun', canChange: true,
                                               supportedModes: ['tun', 'system_proxy', 'local_proxy'],
                                               listenPort: null, listenAddress: null } },
    'notifications.list': { inbox: { desktopAlerts: [] } },
    'proxy.list': { proxies: [] },
    'ownserver.list': { servers: [] },
  };
  const log = LOG ? (text) => console.log(text) : () => {};
  let next = 1;
  const refuse = (what) => Promise.reject('unknown command: ' + what);
  window.__ORTAVO__ = Object.freeze({
    metadata: Object.freeze({ windowLabel: 'main' }),
    invoke(command, args) {
      if (command === 'ipc_call') {
        const op = args && args.op;
        log('ipc_call ' + op);
        return op in engineAnswers ? Promise.resolve(engineAnswers[op]) : refuse(op);
      }
      log(command);
      return command in hostAnswers ? Promise.resolve(hostAnswers[command]) : refuse(command);
    },
    channel() { return { __channel: next++ }; },
    listen(event) { log('listen ' + event); return Promise.resolve(next++); },
    unlisten() { return Promise.resolve(); },
    emit() { return Promise.resolve(); },
    emitTo() { return Promise.resolve(); },
  });
})();)js";

std::string replaced(std::string text, const std::string& name, const std::string& value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

// A JavaScript string literal of a text without quotes or backslashes (a version, a renderer's name), or null.
std::string literal(const std::optional<std::string>& text) {
  if (!text || text->find_first_of("'\\\n\r") != std::string::npos) return "null";
  return "'" + *text + "'";
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  namespace context = ortavo_app::context;
  namespace graphics = ortavo_app::graphics;
  // Asked while the context is built, as the client does.
  auto probe = std::async(std::launch::async, graphics::ask_renderer, std::filesystem::path(ORTAVO_GL_PROBE));
  const auto built = context::build_context_entry(context::embedded_assets());
  const std::optional<std::string> renderer = probe.get();
  const bool log = g_getenv("ORTAVO_SHELL_CONSOLE") != nullptr;

  WebKitWebContext* web = webkit_web_context_new();
  // The stand-in bridge answers in the page itself: the bridge's address has nothing behind it here.
  ortavo::shell::gtk::register_app_protocol(web, built.config, [](WebKitURISchemeRequest* request) {
    ortavo::shell::gtk::answer_bridge_request(request, 404, "{}");
  });
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = replaced(stand_in_bridge, "VERSION", literal(std::string(context::version)));
  script = replaced(std::move(script), "RENDERER", literal(renderer));
  script = replaced(std::move(script), "LOG", log ? "true" : "false");
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), built.config.windows.front().title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 430, 860);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  if (!graphics::composite_with_gl(renderer))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (log) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ortavo-app://localhost/index.html");
  gtk_widget_show_all(window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_main();
  return 0;
}
