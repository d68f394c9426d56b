#include <gtk/gtk.h>

#include "platform/file_dialog.hpp"

namespace ortavo::platform::file_dialog {
namespace {

class GtkFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> run(const DialogRequest& request) override {
    const bool open = request.mode == DialogMode::open;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        open ? "Open" : "Save", nullptr, open ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
        GTK_RESPONSE_CANCEL, open ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    if (!dialog) return std::nullopt;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (!open) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.initial_name.empty()) gtk_file_chooser_set_current_name(chooser, request.initial_name.c_str());
    for (const DialogFilter& entry : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, entry.name.c_str());
      for (const std::string& pattern : entry.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
    }
    std::optional<std::filesystem::path> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
        chosen = std::filesystem::path(path);
        g_free(path);
      }
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }
};

}  // namespace

std::unique_ptr<FileDialogs> make_gtk_file_dialogs() { return std::make_unique<GtkFileDialogs>(); }

}  // namespace ortavo::platform::file_dialog
