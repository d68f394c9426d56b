// The executable: wires this machine's services into the entry and runs it.

#include <cstdio>
#include <string_view>

#include "entry.hpp"
#include "platform/message_box.hpp"
#include "platform/process.hpp"
#include "platform/registry.hpp"

namespace {

void write_to(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  namespace platform = ortavo::platform;
  namespace entry = ortavo_app::entry;

  const platform::process::Environment environment = platform::process::system_environment();
  auto registry = platform::registry::make_file_registry(platform::registry::default_registry_folders(environment));
  auto message_boxes = platform::message_box::make_gtk_message_boxes();

  entry::Services services;
  services.args = platform::process::arguments_from(argc, argv);
  services.write_stdout = [](std::string_view text) { write_to(stdout, text); };
  services.write_stderr = [](std::string_view text) { write_to(stderr, text); };
  // A Linux process has no application user model identity; desktop
  // notifications name the application themselves.
  services.set_app_user_model_id = [](std::string_view) {};
  services.wait_for_process = [](std::uint32_t pid, std::chrono::milliseconds limit) {
    (void)platform::process::wait_for_exit(pid, limit);
  };
  services.registry = registry.get();
  services.message_boxes = message_boxes.get();
  services.environment = environment;
  // The notice agent joins with its module; until then its mode ends at once.
  services.run_notice_agent = [] {};
  // The application context joins with the shell; the thread, its stack and
  // its failure path are in place.
  services.build_context = [] { return true; };
  // Without the shell there is no event loop yet: start-up ends here.
  services.run_event_loop = [](entry::InterfaceStates&) { return 0; };
  return entry::process_main(services);
}
