// A small X11 probe for the end-to-end test of the client's road: finds the top-level window with a title and
// asks it to close as a window manager would (WM_DELETE_WINDOW), or prints whether it is mapped.
//   road_x11 state TITLE   prints "viewable", "unmapped" or "missing"
//   road_x11 close TITLE   exits 1 when there is no such window
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string title_of(Display* display, Window window) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    std::string title(name);
    XFree(name);
    return title;
  }
  return {};
}

// GTK puts its toplevel straight under the root when no window manager reparents it.
Window find_window(Display* display, const std::string& title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i)
    if (title_of(display, children[i]) == title) found = children[i];
  if (children) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: road_x11 state|close TITLE\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "road_x11: no display\n");
    return 2;
  }
  const std::string action = argv[1];
  const Window window = find_window(display, argv[2]);
  int code = 0;
  if (action == "state") {
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(display, window, &attributes))
      std::puts("missing");
    else
      std::puts(attributes.map_state == IsViewable ? "viewable" : "unmapped");
  } else if (action == "close" && window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  } else {
    code = 1;
  }
  XCloseDisplay(display);
  return code;
}
