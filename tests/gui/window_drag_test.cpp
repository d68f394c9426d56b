// The real shell under a virtual display: a press on the page of a frameless window, whose script asks for
// `window.start_dragging` as a drag region of the front-end does, lets the window follow the pointer until the
// button is released.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fixtures/brotli_fixture.hpp"
#include "shell/gtk/shell.hpp"
#include "tests/support/eventually.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with the names of the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace ortavo::shell;
using namespace std::chrono_literals;

namespace {

// The pointer of the display, driven as a person would through the X test extension.
class Pointer {
 public:
  Pointer() : display_(XOpenDisplay(nullptr)) {}
  ~Pointer() {
    if (display_) XCloseDisplay(display_);
  }
  bool usable() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }
  void move_to(int x, int y) {
    send([&] { XTestFakeMotionEvent(display_, -1, x, y, CurrentTime); });
  }
  void button(bool pressed) {
    send([&] { XTestFakeButtonEvent(display_, 1, pressed, CurrentTime); });
  }
  // Whether a window of some client is mapped under the pointer, so that a press there reaches it.
  bool over_a_window() {
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    return XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &root_x, &root_y, &x, &y, &mask) &&
           child != 0;
  }

 private:
  template <class F>
  void send(F event) {
    event();
    XSync(display_, False);
  }
  Display* display_;
};

// Polls on the calling thread until `done` holds or the time is up; the facts come from the main thread.
using test_support::eventually;

// A frameless window showing the drag fixture page, whose presses ask the shell to move it.
struct DragWindow {
  std::vector<std::uint8_t> page = fixtures::brotli_file(std::string(SHELL_FIXTURES) + "/drag.html");
  std::vector<std::uint8_t> script = fixtures::brotli_file(std::string(SHELL_FIXTURES) + "/drag-test.js");
  EmbeddedAsset assets[2] = {{"/index.html", "text/html", page}, {"/drag-test.js", "text/javascript", script}};

  AppConfig config() const {
    AppConfig config;
    config.product_name = "Ortavo";
    config.content_security_policy = "default-src 'self'; connect-src 'self' " + std::string(bridge_origin);
    config.assets = assets;
    config.capabilities = {{"default", {"main"}, {"window.start_dragging"}}};
    config.windows.push_back(WindowConfig{
        .label = "main", .url = "index.html", .width = 300, .height = 200, .decorations = false, .x = 100, .y = 100});
    return config;
  }
};

struct Drag {
  std::optional<PhysicalPosition> before, after;
  std::string outcome;  // the page's word on its start_dragging call
  std::string failure;
};

// Presses at (150, 150), moves by (80, 40) and releases, with the page asking at the press or, `late`, only
// after the release; answers where the window was before and after.
Drag drag(bool late) {
  const DragWindow site;
  Drag result;
  std::atomic<bool> armed = false;
  std::mutex mutex;
  AppBuilder builder;
  builder.command_handler = [&](Invocation& inv) {
    if (inv.command() == "page_ready") {
      inv.resolve(late ? "late" : "at-press");
    } else if (inv.command() == "armed") {
      armed = true;
      inv.resolve(nullptr);
    } else if (inv.command() == "dragged") {
      std::lock_guard lock(mutex);
      result.outcome = inv.arg<std::string>("outcome").value_or("?");
      inv.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  };
  auto built = gtk::build_application(std::move(builder), site.config());
  if (!built) {
    result.failure = built.error().text;
    return result;
  }
  auto app = *built;
  auto position = [&] {
    auto place = app->window("main")->outer_position();
    return place ? std::optional(*place) : std::nullopt;
  };
  auto answered = [&] {
    std::lock_guard lock(mutex);
    return !result.outcome.empty();
  };
  std::thread driver;
  const int code = app->run([&](Application&, const RunEvent& event) {
    if (event.kind != RunEventKind::ready) return;
    driver = std::thread([&] {
      Pointer pointer;
      pointer.move_to(150, 150);
      if (!pointer.usable()) {
        result.failure = "no X test extension";
      } else if (!eventually([&] { return armed && pointer.over_a_window(); })) {
        result.failure = "the page never came up under the pointer";
      } else {
        result.before = position();
        pointer.button(true);
        if (!late && !eventually(answered)) result.failure = "the page never asked at the press";
        for (int step = 1; step <= 8; ++step) {
          pointer.move_to(150 + step * 10, 150 + step * 5);
          std::this_thread::sleep_for(20ms);
        }
        if (!late) (void)eventually([&] { return position() && position()->x == result.before->x + 80; });
        pointer.button(false);
        if (late && !eventually(answered)) result.failure = "the page never asked after the release";
        // Whatever the pointer does now, the window stays where it was let go.
        pointer.move_to(400, 400);
        std::this_thread::sleep_for(200ms);
        result.after = position();
      }
      (void)app->exit(0);
    });
  });
  driver.join();
  if (code != 0 && result.failure.empty()) result.failure = "the loop ended with " + std::to_string(code);
  return result;
}

}  // namespace

TEST(WindowDrag, APressOnThePageMovesTheWindowWithThePointerUntilReleased) {
  const Drag moved = drag(false);
  ASSERT_EQ(moved.failure, "");
  EXPECT_EQ(moved.outcome, "started");
  ASSERT_TRUE(moved.before && moved.after);
  EXPECT_EQ(moved.after->x - moved.before->x, 80);
  EXPECT_EQ(moved.after->y - moved.before->y, 40);
}

// A call that comes after the button is up (a quick click) has no press to start from: a move begun then would
// hang on the pointer with no button held until the next click.
TEST(WindowDrag, ACallAfterTheReleaseIsRefusedAndTheWindowStays) {
  const Drag late = drag(true);
  ASSERT_EQ(late.failure, "");
  EXPECT_EQ(late.outcome, "no primary-button press to drag the window with");
  ASSERT_TRUE(late.before && late.after);
  EXPECT_EQ(*late.after, *late.before);
}
