// Start-up measurement (a benchmark, not a test): the time from starting a program to the first paint of its
// page, for the real client and for a bare web view loading the same page, with and without an XEmbed tray
// host on the display; prints the medians and the client's ratio to the bare view. Run it on a display of its
// own (scripts/with-display):
//   startup_bench CLIENT BARE_VIEW DEV_ENGINE [RUNS]
// The first paint is the first moment the window titled "Ortavo" is mapped and its pixels are not all one
// colour: the page has drawn something. Whatever it starts (the engine, the tray host, each client with its
// notice agent and web processes) ends on every way out: its return, a lost display, SIGINT, SIGTERM or SIGHUP.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Set by SIGINT, SIGTERM and SIGHUP: every wait ends early and the benchmark ends what it started.
std::atomic<bool> stop_requested = false;

// What the benchmark started, each the leader of a process group of its own, so that ending the group ends what
// the child started in turn (a client's notice agent outlives the client by design).
struct Started {
  std::vector<pid_t> groups;
  std::filesystem::path root;

  void end(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::erase(groups, pid);
  }
  void end_all() {
    while (!groups.empty()) end(groups.back());
    if (!root.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
      root.clear();
    }
  }
  ~Started() { end_all(); }
};
Started* started = nullptr;

pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment) {
  std::vector<std::string> environment(extra_environment);
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> args, env;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (pid > 0) started->groups.push_back(pid);
  return pid;
}

void stop(pid_t pid) { started->end(pid); }

// A window can close between the listing of the root's children and the questions about it (BadWindow,
// BadDrawable, BadMatch): the call then fails and the window is skipped, instead of Xlib's default of ending
// the process with everything it started left running.
int skip_vanished(Display*, XErrorEvent*) { return 0; }

// The display itself is gone: nothing can be measured any more. Xlib ends the process after this returns.
int display_lost(Display*) {
  std::fprintf(stderr, "startup_bench: the display went away\n");
  if (started) started->end_all();
  std::_Exit(2);
}

void request_stop(int) { stop_requested = true; }

Window find_titled(Display* display, const char* title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (std::string(name) == title) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// Mapped, and something other than one flat colour on it.
bool painted(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool varied = false;
  for (int y = 0; y < attributes.height && !varied; y += 2)
    for (int x = 0; x < attributes.width && !varied; x += 2) varied = XGetPixel(image, x, y) != first;
  XDestroyImage(image);
  return varied;
}

// Milliseconds from the start of the program to its first paint; none when it never paints within 30 s.
std::optional<double> first_paint(Display* display, const std::vector<std::string>& argv,
                                  const std::vector<std::string>& environment) {
  const auto began = Clock::now();
  const pid_t pid = start(argv, environment);
  if (pid <= 0) return std::nullopt;
  std::optional<double> took;
  while (Clock::now() - began < 30s && !stop_requested) {
    XSync(display, False);
    const Window window = find_titled(display, "Ortavo");
    if (window && painted(display, window)) {
      took = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  stop(pid);
  return took;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

bool tray_selection_owned(Display* display) {
  return XGetSelectionOwner(display, XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False)) != None;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: startup_bench CLIENT BARE_VIEW DEV_ENGINE [RUNS]\n");
    return 2;
  }
  const std::string client = argv[1], bare = argv[2], engine = argv[3];
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  Started children;
  started = &children;
  for (int stop_signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(stop_signal, request_stop);
  XSetErrorHandler(skip_vanished);
  XSetIOErrorHandler(display_lost);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "startup_bench: no display\n");
    return 2;
  }
  if (tray_selection_owned(display)) {
    std::fprintf(stderr, "startup_bench: a tray host already runs on this display\n");
    XCloseDisplay(display);
    return 2;
  }
  char pattern[] = "/tmp/ortavo-startup-XXXXXX";
  if (!mkdtemp(pattern)) {
    XCloseDisplay(display);
    return 2;
  }
  const std::filesystem::path root = pattern;
  children.root = root;
  const pid_t dev = start({engine, "--socket-dir", (root / "pipe").string()}, {});
  // Private folders for everything the programs write: the client's data, its registry stand-in and autostart
  // entry under the config folder, the web views' caches and storage.
  const std::vector<std::string> private_folders{
      "XDG_RUNTIME_DIR=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
      "XDG_CACHE_HOME=" + (root / "cache").string(), "XDG_DATA_HOME=" + (root / "share").string()};
  std::vector<std::string> client_environment = private_folders;
  client_environment.push_back("APPDATA=" + (root / "data").string());
  client_environment.push_back("ORTAVO_PIPE_DIR=" + (root / "pipe").string());
  std::filesystem::create_directories(root / "data");
  std::this_thread::sleep_for(200ms);  // the engine's socket is up long before the client looks for it

  std::printf("%-16s %14s %14s %8s\n", "tray host", "client ms", "bare view ms", "ratio");
  for (const bool with_tray : {false, true}) {
    if (stop_requested) break;
    pid_t tray = -1;
    if (with_tray) {
      tray = start({"trayer", "--edge", "bottom", "--align", "right", "--width", "10", "--height", "24"}, {});
      for (int i = 0; i < 500 && !tray_selection_owned(display) && !stop_requested; ++i)
        std::this_thread::sleep_for(10ms);
    }
    std::vector<double> client_times, bare_times;
    for (int run = 0; run < runs && !stop_requested; ++run) {
      if (auto took = first_paint(display, {client}, client_environment)) client_times.push_back(*took);
      if (auto took = first_paint(display, {bare}, private_folders)) bare_times.push_back(*took);
      // A killed client leaves its lock and socket behind: the next one takes them over.
    }
    const double c = median(client_times), b = median(bare_times);
    std::printf("%-16s %14.1f %14.1f %8.2f   (%zu/%d and %zu/%d runs painted)\n", with_tray ? "trayer" : "none", c, b,
                b > 0 ? c / b : 0.0, client_times.size(), runs, bare_times.size(), runs);
    std::fflush(stdout);
    stop(tray);
  }
  stop(dev);
  XCloseDisplay(display);
  children.end_all();
  return stop_requested ? 1 : 0;
}
