#include <gtk/gtk.h>

#include "platform/clipboard.hpp"

namespace ortavo::platform::clipboard {
namespace {

class GtkClipboard final : public Clipboard {
 public:
  std::expected<void, ClipboardError> set_text(std::string_view text) override {
    ::GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard) return std::unexpected(ClipboardError::busy);
    // The toolkit takes a C string: a text holding NUL ends there, as the
    // system's text format does.
    const std::string copy(text);
    gtk_clipboard_set_text(clipboard, copy.c_str(), -1);
    gtk_clipboard_store(clipboard);
    return {};
  }

  void clear_if(const std::function<bool(const std::optional<std::string>&)>& holds) override {
    ::GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard) return;
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    std::optional<std::string> current;
    if (text) current = std::string(text);
    g_free(text);
    if (!holds(current)) return;
    // Only the owner can withdraw a selection; anyone else's copy of the
    // same text is replaced by an empty one.
    gtk_clipboard_clear(clipboard);
    gchar* left = gtk_clipboard_wait_for_text(clipboard);
    if (left && *left) gtk_clipboard_set_text(clipboard, "", 0);
    g_free(left);
  }
};

}  // namespace

std::unique_ptr<Clipboard> make_gtk_clipboard() { return std::make_unique<GtkClipboard>(); }

}  // namespace ortavo::platform::clipboard
