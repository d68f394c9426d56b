// The desktop's Open and Save dialogs, modal to the calling window. Main
// thread only.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ortavo::platform::file_dialog {

enum class DialogMode { open, save };

struct DialogFilter {
  std::string name;                   // "Text"
  std::vector<std::string> patterns;  // "*.txt"
  friend bool operator==(const DialogFilter&, const DialogFilter&) = default;
};

struct DialogRequest {
  DialogMode mode = DialogMode::open;
  std::string initial_name;  // empty: none
  // The kind's filter first (preselected), then "All files".
  std::vector<DialogFilter> filters;
  friend bool operator==(const DialogRequest&, const DialogRequest&) = default;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // None when the user cancelled or the dialog failed.
  virtual std::optional<std::filesystem::path> run(const DialogRequest& request) = 0;
};

// The toolkit's file chooser; lives in the display services.
std::unique_ptr<FileDialogs> make_gtk_file_dialogs();

// Answers the queued choices in order (cancel once they run out) and records
// every request.
class FakeFileDialogs : public FileDialogs {
 public:
  std::optional<std::filesystem::path> run(const DialogRequest& request) override;
  void choose(std::optional<std::filesystem::path> path);
  std::vector<DialogRequest> requests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::vector<DialogRequest> requests_;
};

}  // namespace ortavo::platform::file_dialog
