// The user's session as a process found it at its start: the session bus it
// was started on. A desktop session (and a test's private one) ends with its
// bus, so a process that must live as long as the session, and no longer,
// watches its own connection to that bus.
#pragma once

#include <memory>
#include <string>

namespace ortavo::platform::session {

class SessionWatch {
 public:
  virtual ~SessionWatch() = default;
  // Whether the bus has gone away since the watch was opened. Never waits.
  virtual bool ended() const = 0;
};

// A private connection to the bus at `address` (a D-Bus address); nothing
// when it cannot be reached.
std::unique_ptr<SessionWatch> watch_bus(const std::string& address);

// The session bus of this process's environment: DBUS_SESSION_BUS_ADDRESS,
// else "$XDG_RUNTIME_DIR/bus" when that socket exists. Nothing when there is
// none: a bus is never launched for the watch.
std::unique_ptr<SessionWatch> watch_session_bus();

}  // namespace ortavo::platform::session
