#include <gtk/gtk.h>

#include <iostream>

#include "platform/message_box.hpp"

namespace ortavo::platform::message_box {
namespace {

GtkMessageType message_type(Icon icon) {
  switch (icon) {
    case Icon::warning: return GTK_MESSAGE_WARNING;
    case Icon::information: return GTK_MESSAGE_INFO;
    case Icon::error: break;
  }
  return GTK_MESSAGE_ERROR;
}

class GtkMessageBoxes : public MessageBoxes {
 public:
  void show(const Message& message) override {
    // gtk_init_check may be called again; it only fails when no display can be opened.
    if (!gtk_init_check(nullptr, nullptr)) {
      TextMessageBoxes(std::cerr).show(message);
      return;
    }
    // The text goes in as an argument of "%s", never as the format itself.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(message.icon), GTK_BUTTONS_OK,
                                               "%s", message.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), message.title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Let the window go from the screen before the caller carries on (it may exit at once).
    while (gtk_events_pending()) gtk_main_iteration();
  }
};

}  // namespace

std::unique_ptr<MessageBoxes> make_gtk_message_boxes() { return std::make_unique<GtkMessageBoxes>(); }

}  // namespace ortavo::platform::message_box
