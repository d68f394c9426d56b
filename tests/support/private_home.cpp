// Every test process gets a home of its own: HOME and the XDG base folders point into a fresh temporary folder
// for the process's life, so that GLib, GTK and WebKit (and the web processes they start) keep their caches,
// data, settings and runtime files there, never in the developer's own home. Linked into every test executable
// as an object of its own (a static library's unused object would be dropped), so it takes effect before main.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivateHome {
 public:
  PrivateHome() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "ortavo-test-home-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    ::setenv("HOME", root_.c_str(), 1);
    for (const auto& [variable, folder] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"},
                                           std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_STATE_HOME", "state"},
                                           std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
      const std::filesystem::path path = root_ / folder;
      std::filesystem::create_directory(path, error);
      ::setenv(variable, path.c_str(), 1);
    }
    ::chmod((root_ / "runtime").c_str(), 0700);
  }
  ~PrivateHome() {
    if (root_.empty()) return;
    // A helper process of the toolkit's may still be letting go of a file there; what it leaves is in /tmp.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

 private:
  std::filesystem::path root_;
};

const PrivateHome private_home;

}  // namespace
