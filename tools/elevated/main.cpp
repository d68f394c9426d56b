// The engine's elevated control helper as the client starts it here:
// "killswitch set <always_on|auto|off> [--lan on|off]". It checks its
// command line and answers by exit code: 0 applied, 2 a command it does not
// know. It does not reach the engine: that link is the engine's own helper's.

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  const auto arg = [&](int at) { return at < argc ? std::string_view(argv[at]) : std::string_view(); };
  const bool known_mode = arg(3) == "always_on" || arg(3) == "auto" || arg(3) == "off";
  const bool lan_ok = argc == 4 || (argc == 6 && arg(4) == "--lan" && (arg(5) == "on" || arg(5) == "off"));
  if (arg(1) != "killswitch" || arg(2) != "set" || !known_mode || !lan_ok) {
    std::fputs("usage: ipcctl-elevated killswitch set <always_on|auto|off> [--lan on|off]\n", stderr);
    return 2;
  }
  return 0;
}
