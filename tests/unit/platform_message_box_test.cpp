#include <gtest/gtest.h>

#include <cstdlib>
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

// Without a display the GTK boxes must not block or crash: they print instead.
TEST(GtkMessageBoxes, WithoutADisplayPrintToStandardError) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  testing::internal::CaptureStderr();
  mb::make_gtk_message_boxes()->show(missing_runtime);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Ortavo\nline one\nline two\n\n\xD0\xA0\xD1\x83\xD1\x81 %s %n\n"), std::string::npos) << err;
}

}  // namespace
