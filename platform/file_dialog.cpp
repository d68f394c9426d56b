#include "platform/file_dialog.hpp"

namespace ortavo::platform::file_dialog {

std::optional<std::filesystem::path> FakeFileDialogs::run(const DialogRequest& request) {
  std::lock_guard guard(mutex_);
  requests_.push_back(request);
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void FakeFileDialogs::choose(std::optional<std::filesystem::path> path) {
  std::lock_guard guard(mutex_);
  answers_.push_back(std::move(path));
}

std::vector<DialogRequest> FakeFileDialogs::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

}  // namespace ortavo::platform::file_dialog
