#include "platform/message_box.hpp"

#include <ostream>

namespace ortavo::platform::message_box {

TextMessageBoxes::TextMessageBoxes(std::ostream& out) : out_(out) {}

void TextMessageBoxes::show(const Message& message) {
  out_ << message.title << '\n' << message.text << '\n';
  out_.flush();
}

}  // namespace ortavo::platform::message_box
