#include "trace.hpp"

#include <atomic>

namespace ortavo_app::trace {

namespace {

// Set once and never replaced, so readers need only an acquire load; the
// registry lives until the process ends.
std::atomic<Registry*> global_default{nullptr};
std::mutex install_mutex;
std::shared_ptr<Registry> global_owner;

thread_local std::shared_ptr<Registry> thread_default;

}  // namespace

void Registry::add_layer(std::shared_ptr<Layer> layer) {
  std::lock_guard lock(mutex_);
  layers_.push_back(std::move(layer));
}

void Registry::dispatch(const Event& event) const {
  std::vector<std::shared_ptr<Layer>> layers;
  {
    std::lock_guard lock(mutex_);
    layers = layers_;
  }
  for (const auto& layer : layers) layer->on_event(event);
}

bool set_global_default(std::shared_ptr<Registry> registry) {
  std::lock_guard lock(install_mutex);
  if (global_owner || !registry) return false;
  global_owner = std::move(registry);
  global_default.store(global_owner.get(), std::memory_order_release);
  return true;
}

ScopedDefault::ScopedDefault(std::shared_ptr<Registry> registry)
    : previous_(std::exchange(thread_default, std::move(registry))) {}

ScopedDefault::~ScopedDefault() { thread_default = std::move(previous_); }

void emit(const Event& event) {
  if (thread_default) {
    thread_default->dispatch(event);
    return;
  }
  if (const Registry* registry = global_default.load(std::memory_order_acquire)) registry->dispatch(event);
}

void emit(std::string_view target, Level level, std::initializer_list<Field> fields) {
  emit(Event{target, level, std::span<const Field>(fields.begin(), fields.size())});
}

}  // namespace ortavo_app::trace
