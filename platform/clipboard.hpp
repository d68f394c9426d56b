// The desktop clipboard's text. Main thread only: the toolkit's clipboard
// belongs to the event loop.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo::platform::clipboard {

enum class ClipboardError { busy, failed };

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::expected<void, ClipboardError> set_text(std::string_view text) = 0;
  // Empties the clipboard when `holds` answers true for its text (none: no text on it).
  virtual void clear_if(const std::function<bool(const std::optional<std::string>&)>& holds) = 0;
};

// The toolkit's clipboard; lives in the display services.
std::unique_ptr<Clipboard> make_gtk_clipboard();

class FakeClipboard : public Clipboard {
 public:
  std::expected<void, ClipboardError> set_text(std::string_view text) override;
  void clear_if(const std::function<bool(const std::optional<std::string>&)>& holds) override;
  void fail_next(ClipboardError error);
  std::optional<std::string> text() const;
  // Another program's copy.
  void replace(std::string text);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
  std::optional<ClipboardError> next_failure_;
};

}  // namespace ortavo::platform::clipboard
