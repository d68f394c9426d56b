#pragma once
// The one pending deep link: a split-tunnel share link ("ortavo://split-set/<n>/<token>")
// found on the command line of this process or of a second launch.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ortavo_app::deeplink {

inline constexpr std::size_t max_link_bytes = 65536;

// The trimmed argument, exactly as given, when it is an accepted link.
std::optional<std::string> deep_link_from_arg(std::string_view argument);

class DeepLinkBox {
 public:
  void set(std::string link);
  std::optional<std::string> take();  // leaves the box empty

 private:
  std::mutex mutex_;
  std::optional<std::string> pending_;
};

// A new link replaces the pending one, taken or not.
void deep_link_box_set(DeepLinkBox& box, std::string link);

}  // namespace ortavo_app::deeplink
