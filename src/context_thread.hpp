#pragma once
// Runs the build of the application context on a thread of its own with an
// 8 MiB stack (the build recurses deeply) and hands the result back to the
// caller, which waits for the thread.

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace ortavo_app::context_thread {

inline constexpr std::size_t stack_size = 8u * 1024u * 1024u;
inline constexpr int failure_exit_code = 101;

enum class FailureKind { thread_not_created, build_failed };

struct Failure {
  FailureKind kind;
  std::string os_error;  // for thread_not_created: the system's text
};

// The one line, ended by a line feed, that start-up writes to standard error
// before it ends with `failure_exit_code`.
std::string failure_line(const Failure& failure);

// Runs `body` on a new thread with `stack_bytes` of stack and waits for it.
std::expected<void, Failure> run_with_stack(std::size_t stack_bytes, std::function<void()> body);

// Builds a value on the context thread. A build that gives nothing or throws
// is a failed build.
template <typename T>
std::expected<T, Failure> build_on_context_thread(const std::function<std::optional<T>()>& build,
                                                  std::size_t stack_bytes = stack_size) {
  std::optional<T> built;
  auto ran = run_with_stack(stack_bytes, [&] {
    try {
      built = build();
    } catch (...) {
      built.reset();
    }
  });
  if (!ran) return std::unexpected(ran.error());
  if (!built) return std::unexpected(Failure{FailureKind::build_failed, {}});
  return std::move(*built);
}

}  // namespace ortavo_app::context_thread
