// Writes a Windows program file whose resources hold icons (the unit tests' own fixture) to the path given, for
// the end-to-end tests to place where the client looks for a program's icon.
#include <cstdio>
#include <fstream>

#include "tests/unit/programs_fixtures.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: program_icon_fixture PATH\n");
    return 2;
  }
  const auto bytes = programs_test::two_group_executable();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out ? 0 : 1;
}
