// Page messages that arrive before the set-up hook has ended wait here and are handled in arrival order once it
// has, so that no page command meets a managed state the hook has not registered yet. The hook itself never runs
// the event loop, but a nested loop inside it (a toolkit wait, a dialog) would let page messages in early. Main
// thread only.
#pragma once

#include <deque>
#include <functional>

namespace ortavo::shell {

class PageGate {
 public:
  explicit PageGate(bool open) : open_(open) {}

  // Runs the message's handling now when the gate is open, else keeps it for open().
  void pass(std::function<void()> message);
  // Closes the gate until the next open().
  void close() { open_ = false; }
  // Handles the held messages in order; one that arrives meanwhile waits behind them.
  void open();
  bool is_open() const { return open_ && !draining_; }

 private:
  bool open_;
  bool draining_ = false;
  std::deque<std::function<void()>> held_;
};

}  // namespace ortavo::shell
