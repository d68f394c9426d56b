// The one thread on which a GSettings backend, and every GSettings object made
// over it, is used. GSettings and its backends are not safe to share between
// threads: the keyfile backend, for one, reloads its file from its monitor on
// the main context it was made in while another thread writes through it. The
// thread runs a main context of its own, pushed as its thread-default, so the
// backend's monitors and the objects' signals are dispatched there, between
// the pieces of work that callers post to it and wait for.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

struct _GSettingsBackend;  // GIO's GSettingsBackend

namespace ortavo::platform::gsettings {

// Makes the backend, on the settings thread; the thread keeps the reference.
using BackendMaker = std::function<::_GSettingsBackend*()>;

// A private instance of the kind of backend that GSettings chooses for this
// process (GSETTINGS_BACKEND, else the one of highest priority). The process's
// shared backend is neither made nor used: it belongs to the main context of
// whichever thread made it.
BackendMaker default_backend();

// A keyfile backend over `file` (tests give a private one).
BackendMaker keyfile_backend(std::filesystem::path file);

// The thread starts, and makes its backend, with the first work posted to it.
class SettingsThread {
 public:
  explicit SettingsThread(BackendMaker make_backend);
  // Drops the backend on the thread, then ends the thread.
  ~SettingsThread();
  SettingsThread(const SettingsThread&) = delete;
  SettingsThread& operator=(const SettingsThread&) = delete;

  // Runs `work` with the backend on the thread and waits until it has run;
  // on the thread itself it runs at once. No lock that the work could need
  // may be held by the caller.
  void run(const std::function<void(::_GSettingsBackend*)>& work);

  // Whether the caller is the settings thread.
  bool on_thread() const;

 private:
  void start();

  struct Loop;
  std::unique_ptr<Loop> loop_;
};

// Writes that the backend may still be holding go out (dconf sends them to
// its service); on the settings thread.
void sync_backend(::_GSettingsBackend* backend);

}  // namespace ortavo::platform::gsettings
