#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "platform/message_box.hpp"

namespace mb = ortavo::platform::message_box;

namespace {

const mb::Message missing_runtime{"Ortavo", "line one\nline two\n\n\xD0\xA0\xD1\x83\xD1\x81 %s %n", mb::Icon::error};

TEST(TextMessageBoxes, WritesTitleThenTextAsGiven) {
  std::ostringstream out;
  mb::TextMessageBoxes(out).show(missing_runtime);
  EXPECT_EQ(out.str(), "Ortavo\nline one\nline two\n\n\xD0\xA0\xD1\x83\xD1\x81 %s %n\n");
}

struct ChildRun {
  int exit_code = -1;
  std::string err;
};

// GTK, once set up, stays set up for the process: each case runs its boxes in
// a child of its own, so one case's display never leaks into another.
ChildRun run_in_child(const std::function<int()>& body) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(20);  // a box nobody closes ends the child instead of the run
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::_exit(body());
  }
  ::close(out[1]);
  ChildRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct SeenDialog {
  std::string title;
  std::string text;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  bool found = false;
};

// Plays the user: finds the open message dialog, notes what it shows, presses OK.
gboolean press_ok(gpointer data) {
  auto* seen = static_cast<SeenDialog*>(data);
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    seen->found = true;
    seen->title = gtk_window_get_title(GTK_WINDOW(w->data));
    gchar* text = nullptr;
    g_object_get(w->data, "text", &text, "message-type", &seen->type, nullptr);
    seen->text = text ? text : "";
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_OK);
  }
  g_list_free(windows);
  return seen->found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST(GtkMessageBoxes, ShowsTheTextLiterallyWithTheIcon) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  constexpr int no_display = 77, no_dialog = 1, wrong_title = 2, wrong_text = 3, wrong_icon = 4;
  const auto run = run_in_child([] {
    if (!gtk_init_check(nullptr, nullptr)) return no_display;
    SeenDialog seen;
    g_timeout_add(20, press_ok, &seen);
    mb::make_gtk_message_boxes()->show(missing_runtime);
    if (!seen.found) return no_dialog;
    if (seen.title != "Ortavo") return wrong_title;
    if (seen.text != missing_runtime.text) return wrong_text;  // "%s" and "%n" shown, never taken as a format
    if (seen.type != GTK_MESSAGE_ERROR) return wrong_icon;
    return 0;
  });
  if (run.exit_code == no_display) GTEST_SKIP() << "the display cannot be opened";
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

// Without a display the boxes must neither block nor crash: they print instead.
TEST(GtkMessageBoxes, WithoutADisplayPrintToStandardError) {
  const auto run = run_in_child([] {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    mb::make_gtk_message_boxes()->show(missing_runtime);
    return 0;
  });
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("Ortavo\nline one\nline two\n\n\xD0\xA0\xD1\x83\xD1\x81 %s %n\n"), std::string::npos)
      << run.err;
}

}  // namespace
