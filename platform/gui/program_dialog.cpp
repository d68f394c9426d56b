#include <gtk/gtk.h>

#include "platform/program_dialog.hpp"

namespace ortavo::platform::program_dialog {

std::optional<std::filesystem::path> pick_program_file(void* owner) {
  GtkWindow* parent = owner && GTK_IS_WINDOW(owner) ? GTK_WINDOW(owner) : nullptr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  if (!dialog) return std::nullopt;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The chooser keeps the process's working folder as it was, as the Windows dialog is asked to.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  GtkFileFilter* programs = gtk_file_filter_new();
  gtk_file_filter_set_name(programs, "Programs");
  gtk_file_filter_add_pattern(programs, "*.[eE][xX][eE]");
  gtk_file_chooser_add_filter(chooser, programs);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);
  gtk_file_chooser_set_filter(chooser, programs);

  std::optional<std::filesystem::path> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
      // The file must exist: a name typed into the dialog that names nothing is no choice.
      if (g_file_test(file, G_FILE_TEST_IS_REGULAR)) chosen = std::filesystem::path(file);
      g_free(file);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace ortavo::platform::program_dialog
