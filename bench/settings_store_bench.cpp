// Cost of one settings-store read as every dialog-form call makes it: build the store
// (defaults table and registry readers), ask for one value, destroy it. With no registry
// file, and with a machine-wide file that sets every value of "General".
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "framework/settings_store.h"

namespace {

void UseRegistryFolder(bool with_general) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zedge_settings_bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  setenv("ZAV_MACHINE_CONFIG_DIR", folder.c_str(), 1);
  setenv("ZAV_USER_CONFIG_DIR", folder.c_str(), 1);
  if (!with_general) return;
  const SettingsStore names;
  std::ofstream file(folder / "registry.txt");
  file << "ZAV registry 1\n[HKEY_LOCAL_MACHINE\\Software\\Korvane\\Korvane Imaging "
          "Library\\Runtime\\Controls\\General]\n";
  for (const SettingValue* value : names.sections[kGeneralSection].values) {
    std::string name(value->name.units().begin(), value->name.units().end());
    file << '"' << name << "\"=dword:00000001\n";
  }
  file.close();
  // An old file, as an administrator's usually is: its time says it has not changed.
  std::filesystem::last_write_time(folder / "registry.txt",
                                   std::filesystem::last_write_time(folder / "registry.txt") - std::chrono::minutes(1));
}

void BM_DialogSettingRead(benchmark::State& state) {
  UseRegistryFolder(state.range(0) != 0);
  const FrameworkString name(L"UseInteractiveDialogs");
  for (auto _ : state) {
    const SettingsStore store;
    benchmark::DoNotOptimize(GetSettingInt(store, kGeneralSection, name, 1));
  }
}
BENCHMARK(BM_DialogSettingRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
