// Registry files of a test's own: the machine-wide and per-user folders point into a
// fresh temporary folder for the test's life.
#ifndef ZEDGE_TESTS_FRAMEWORK_REGISTRY_FILES_H
#define ZEDGE_TESTS_FRAMEWORK_REGISTRY_FILES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class RegistryFiles {
 public:
  RegistryFiles() {
    char pattern[] = "/tmp/zedge_registry_XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("ZAV_MACHINE_CONFIG_DIR", (root_ / "machine").c_str(), 1);
    setenv("ZAV_USER_CONFIG_DIR", (root_ / "user").c_str(), 1);
  }
  ~RegistryFiles() {
    unsetenv("ZAV_MACHINE_CONFIG_DIR");
    unsetenv("ZAV_USER_CONFIG_DIR");
    std::filesystem::remove_all(root_);
  }
  RegistryFiles(const RegistryFiles&) = delete;
  RegistryFiles& operator=(const RegistryFiles&) = delete;

  std::filesystem::path MachineFile() const { return root_ / "machine" / "registry.txt"; }
  std::filesystem::path UserFile() const { return root_ / "user" / "registry.txt"; }
  const std::filesystem::path& root() const { return root_; }

  // Writes a file: the header, then the given keys and values.
  static void Write(const std::filesystem::path& file, const std::string& body) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "ZAV registry 1\n" << body;
  }
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path root_;
};

#endif
