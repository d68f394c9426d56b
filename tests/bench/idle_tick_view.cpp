// The yardstick of a connected face left alone: one window with one web view, painted without compositing as
// the client's are on a software GL, whose page changes one line of text once a second and does nothing else.
// What it costs is what the once-a-second update costs a web view by itself.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace {

constexpr const char* page = R"HTML(<!doctype html>
<html><body style="font: 16px sans-serif; margin: 24px">
<p>Connected for <span id="clock">0:00</span></p>
<script>
  const start = Date.now();
  const clock = document.getElementById('clock');
  window.tick = () => {
    const seconds = Math.floor((Date.now() - start) / 1000);
    clock.textContent = Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  };
  if (!location.hash.includes('host')) setInterval(window.tick, 1000);
</script>
</body></html>)HTML";

gboolean tick_from_host(gpointer view) {
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), "window.tick();", -1, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 430, 860);
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  // With --from-host the page's line changes when the host calls into it, as the client's events reach its page.
  const bool from_host = argc > 1 && std::string_view(argv[1]) == "--from-host";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, from_host ? "about:blank#host" : "about:blank");
  if (from_host) g_timeout_add_seconds(1, tick_from_host, view);
  gtk_widget_show_all(window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_main();
  return 0;
}
