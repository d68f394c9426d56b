// A GSettings backend that fails on demand, over another one: it can refuse
// every write from some point on (what a process that died there leaves is
// what the store holds), and it can pass a change set on key by key, as a
// backend without change sets would write it. A hook sees every write that
// went through (tests count them to stop at the N-th). Used on the settings
// thread only, like the backend it wraps.
#pragma once

#include <functional>
#include <memory>

struct _GSettingsBackend;  // GIO's GSettingsBackend

namespace ortavo::platform::gsettings {

struct SettingsFaults {
  // A change set is written one key at a time, in the order of its paths.
  bool split_change_sets = false;
  // Every write, reset and change set is refused and reaches nothing.
  bool refuse_writes = false;
  // After each write, reset or change set that went through.
  std::function<void()> after_write;
};

// A new backend (the caller owns its reference) over `inner`, which it keeps.
::_GSettingsBackend* make_faulty_backend(::_GSettingsBackend* inner, std::shared_ptr<SettingsFaults> faults);

}  // namespace ortavo::platform::gsettings
