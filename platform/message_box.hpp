// Modal message boxes: a title, a text, an icon and an OK button.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace ortavo::platform::message_box {

enum class Icon { error, warning, information };

struct Message {
  std::string title;
  std::string text;
  Icon icon = Icon::error;
  friend bool operator==(const Message&, const Message&) = default;
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Returns when the user has closed the box.
  virtual void show(const Message& message) = 0;
};

// Keeps every message instead of showing it, for tests.
class RecordingMessageBoxes : public MessageBoxes {
 public:
  void show(const Message& message) override { shown.push_back(message); }
  std::vector<Message> shown;
};

// Writes the title and the text, each ended by a line feed, where no display
// can show a box.
class TextMessageBoxes : public MessageBoxes {
 public:
  explicit TextMessageBoxes(std::ostream& out);
  void show(const Message& message) override;

 private:
  std::ostream& out_;
};

// GTK dialogs, or the text on standard error when there is no display.
// Call on the thread that runs (or will run) GTK. Defined in ortavo_platform_gui.
std::unique_ptr<MessageBoxes> make_gtk_message_boxes();

}  // namespace ortavo::platform::message_box
