#pragma once
// The host's structured event facade: modules emit events (a target, a level
// and typed, named fields); the one process-wide subscriber, a registry of
// layers, hands each event to every layer. The journal is such a layer.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ortavo_app::trace {

enum class Level { error, warn, info, debug, trace };

// A value recorded by its diagnostic text (an error's message, a value with no
// field type of its own), as opposed to a plain text value.
struct Diagnostic {
  std::string text;
};

using FieldValue = std::variant<std::string_view, bool, std::int64_t, std::uint64_t, double, Diagnostic>;

struct Field {
  std::string_view name;
  FieldValue value;

  Field(std::string_view field_name, std::string_view text) : name(field_name), value(text) {}
  Field(std::string_view field_name, const char* text) : name(field_name), value(std::string_view{text}) {}
  Field(std::string_view field_name, bool flag) : name(field_name), value(flag) {}
  Field(std::string_view field_name, std::int64_t number) : name(field_name), value(number) {}
  Field(std::string_view field_name, int number) : name(field_name), value(std::int64_t{number}) {}
  Field(std::string_view field_name, std::uint64_t number) : name(field_name), value(number) {}
  Field(std::string_view field_name, double number) : name(field_name), value(number) {}
  Field(std::string_view field_name, Diagnostic diagnostic) : name(field_name), value(std::move(diagnostic)) {}
};

struct Event {
  std::string_view target;
  Level level = Level::info;
  std::span<const Field> fields;  // in the order the emitter gave them
};

class Layer {
 public:
  virtual ~Layer() = default;
  virtual void on_event(const Event& event) = 0;
};

class Registry {
 public:
  void add_layer(std::shared_ptr<Layer> layer);
  void dispatch(const Event& event) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Layer>> layers_;
};

// Installs the process-wide default; only the first installation takes effect.
bool set_global_default(std::shared_ptr<Registry> registry);

// Makes `registry` the default of the calling thread while the guard lives
// (tests observe events without touching the process-wide default).
class ScopedDefault {
 public:
  explicit ScopedDefault(std::shared_ptr<Registry> registry);
  ~ScopedDefault();
  ScopedDefault(const ScopedDefault&) = delete;
  ScopedDefault& operator=(const ScopedDefault&) = delete;

 private:
  std::shared_ptr<Registry> previous_;
};

void emit(const Event& event);
void emit(std::string_view target, Level level, std::initializer_list<Field> fields);

}  // namespace ortavo_app::trace
