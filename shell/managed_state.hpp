// Managed states: one shared value per type, registered once and looked up by the commands that take it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

namespace ortavo::shell {

// The text a command gets when it takes a state nobody registered; names the argument and the command.
std::string missing_state_text(std::string_view argument_name, std::string_view command);

class StateRegistry {
 public:
  // Registers the state of type T. When one of that type is already registered the new one is dropped and the
  // answer is false.
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    return states_.try_emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  // Null when no state of that type is registered. Looked up anew at every call.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace ortavo::shell
