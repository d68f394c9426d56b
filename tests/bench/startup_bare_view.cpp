// The yardstick of the start-up measurement: one window with one web view that loads the client's own page
// from the same embedded assets and protocol, and nothing else (no services, no set-up hook, no host commands).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "context.hpp"
#include "shell/gtk/app_protocol.hpp"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  namespace context = ortavo_app::context;
  const auto built = context::build_context_entry(context::embedded_assets());
  WebKitWebContext* web = webkit_web_context_new();
  ortavo::shell::gtk::register_app_protocol(web, built.config);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), built.config.windows.front().title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 430, 860);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ortavo-app://localhost/index.html");
  gtk_widget_show_all(window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_main();
  return 0;
}
