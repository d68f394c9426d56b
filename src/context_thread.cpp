#include "context_thread.hpp"

#include <pthread.h>

#include <memory>

#include "common/io_error.hpp"

namespace ortavo_app::context_thread {

namespace {

constexpr const char* thread_name = "gen-app-context";  // the kernel keeps 15 bytes

void* thread_entry(void* argument) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  pthread_setname_np(pthread_self(), thread_name);
  (*body)();
  return nullptr;
}

}  // namespace

std::string failure_line(const Failure& failure) {
  if (failure.kind == FailureKind::thread_not_created) {
    return "unable to create thread with 8MiB stack: " + failure.os_error + "\n";
  }
  return "the generated application context failed during creation\n";
}

std::expected<void, Failure> run_with_stack(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) {
    return std::unexpected(Failure{FailureKind::thread_not_created, ortavo::io::from_errno(error).text});
  }
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  if (error == 0) error = pthread_create(&thread, &attributes, thread_entry, owned.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(Failure{FailureKind::thread_not_created, ortavo::io::from_errno(error).text});
  owned.release();  // the thread owns the body now
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace ortavo_app::context_thread
