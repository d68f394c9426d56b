// What `app_icons` costs for 256 names found through the remembered programs file: with a cold icon cache
// (every icon extracted) and a warm one, beside one extraction and one load of the remembered file. The
// warm call should cost no more than a few loads of that file.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include "platform/registry.hpp"
#include "programs/programs.hpp"
#include "programs_fixtures.hpp"

namespace {

namespace programs = ortavo_app::programs;

constexpr int name_count = 256;

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/ortavo-programs-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    state.paths_file = root / "OrtaVo" / "program-paths.json";
    std::vector<programs::NamedPath> pairs;
    for (int i = 0; i < name_count; ++i) {
      const auto image = programs_test::dib_icon(64, static_cast<std::uint8_t>(i), 80, 160);
      const auto bytes = programs_test::executable(
          {{programs_test::rt_icon, {{1, image}}},
           {programs_test::rt_group_icon, {{1, programs_test::icon_group({{64, image}}, 1)}}}});
      const std::string name = "program" + std::to_string(i) + ".exe";
      const auto path = root / "apps" / name;
      std::filesystem::create_directories(path.parent_path());
      std::FILE* out = std::fopen(path.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
      names.push_back(name);
      pairs.emplace_back(name, path.string());
    }
    programs::remember_program_paths(state.paths_file, pairs);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  std::filesystem::path root;
  programs::Programs state;
  std::vector<std::string> names;
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

void run(programs::Programs& state, benchmark::State& bench) {
  auto icons = programs::resolve_program_paths(state, fixture().names, false);
  auto answer = programs::app_icons_to_json_text(icons);
  if (icons.size() != name_count) bench.SkipWithError("not every program got its icon");
  benchmark::DoNotOptimize(answer);
}

void AppIconsColdCache(benchmark::State& bench) {
  programs::Programs state = fixture().state;
  for (auto _ : bench) {
    bench.PauseTiming();
    programs::IconCache cache;
    state.icons = &cache;
    bench.ResumeTiming();
    run(state, bench);
  }
}

void AppIconsWarmCache(benchmark::State& bench) {
  programs::Programs state = fixture().state;
  programs::IconCache cache;
  state.icons = &cache;
  run(state, bench);
  for (auto _ : bench) run(state, bench);
}

// The same without the process table, to show its share.
void AppIconsWarmCacheNoProcesses(benchmark::State& bench) {
  programs::Programs state = fixture().state;
  state.processes = nullptr;
  programs::IconCache cache;
  state.icons = &cache;
  run(state, bench);
  for (auto _ : bench) run(state, bench);
}

// The same with the registry stand-in in files, as the client has it, holding a few keys.
void AppIconsWarmCacheFileRegistry(benchmark::State& bench) {
  namespace reg = ortavo::platform::registry;
  const auto folder = fixture().root / "registry";
  auto registry = reg::make_file_registry({folder / "user", folder / "machine"});
  if (auto key = registry->create_key(reg::Root::current_user, R"(Software\Microsoft\Windows\CurrentVersion\Run)"))
    (void)registry->write_value(*key, "OrtaVo", reg::RegValue::text("\"/opt/ortavo\" --minimized"));
  programs::Programs state = fixture().state;
  state.registry = registry.get();
  programs::IconCache cache;
  state.icons = &cache;
  run(state, bench);
  for (auto _ : bench) run(state, bench);
}

void OneExtraction(benchmark::State& bench) {
  const auto path = fixture().root / "apps" / fixture().names.front();
  for (auto _ : bench) {
    programs::IconCache cache;
    benchmark::DoNotOptimize(cache.program_icon_data_url(path, 0));
  }
}

void LoadRememberedFile(benchmark::State& bench) {
  for (auto _ : bench) benchmark::DoNotOptimize(programs::load_program_paths(fixture().state.paths_file));
}

void ProcessTableScan(benchmark::State& bench) {
  for (auto _ : bench) benchmark::DoNotOptimize(programs::list_running_processes(fixture().state));
}

BENCHMARK(AppIconsColdCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(AppIconsWarmCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(AppIconsWarmCacheNoProcesses)->Unit(benchmark::kMicrosecond);
BENCHMARK(AppIconsWarmCacheFileRegistry)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneExtraction)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadRememberedFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessTableScan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
