// The settings store: the framework's named 32-bit settings in named sections, declared
// by the defaults table and filled from the registry below the machine-wide runtime key's
// "Controls" (one sub-key per section, one 32-bit number per setting). The store never
// writes to the registry; a caller asks for a value with the default to use when it is
// not set.
#ifndef ZEDGE_FRAMEWORK_SETTINGS_STORE_H
#define ZEDGE_FRAMEWORK_SETTINGS_STORE_H

#include <cstdint>
#include <vector>

#include "framework/framework_string.h"
#include "framework/registry_key.h"

inline constexpr uint32_t kSettingIsSet = 0x1;
// The section of the two settings the module reads.
inline constexpr int32_t kGeneralSection = 2;

struct SettingValue : FrameworkAllocated {
  FrameworkString name;
  uint32_t value = 0;
  uint32_t flags = 0;  // kSettingIsSet once read from the registry or assigned
};

// Copies of a section share its value entries; the store owns them.
struct SettingsSection {
  FrameworkString name;
  std::vector<SettingValue*, FrameworkHeapAllocator<SettingValue*>> values;
};

class SettingsStore : public FrameworkAllocated {
 public:
  // Defaults table, then the registry reader of the mode (declared values only, or with
  // enumerate_all every value found); the readers' results are ignored.
  explicit SettingsStore(bool enumerate_all = false);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  // Releases every entry; nothing is written to the registry.
  virtual ~SettingsStore();

  std::vector<SettingsSection, FrameworkHeapAllocator<SettingsSection>> sections;
  int32_t section_cursor = 0;
  int32_t value_cursor = 0;
  uint8_t enumerate_all = 0;
};

// The value when the entry exists and is set, else the default.
int32_t GetSettingInt(const SettingsStore& store, int32_t section, const FrameworkString& name, int32_t default_value);
// Position of the first section of exactly that name (case counts), or -1.
int32_t FindSection(const SettingsStore& store, const FrameworkString& name);
// The section's name; an empty string for an invalid position.
const FrameworkString& SectionName(const SettingsStore& store, int32_t section);
// The first entry of the section whose name matches without regard to case; null for an
// empty name, an invalid position or no match.
SettingValue* FindSettingValue(const SettingsStore& store, int32_t section, const FrameworkString& name);
// Sets an existing entry (false) or appends a new set entry (true); an empty name or an
// invalid position changes nothing (false).
bool SetSettingValue(SettingsStore& store, int32_t section, const FrameworkString& name, uint32_t value);
// Appends a new section of that name and sets the value there.
bool SetSettingInSection(SettingsStore& store, const FrameworkString& section_name, const FrameworkString& name,
                         uint32_t value, int32_t& position);
void AddDeclaredValue(SettingsStore& store, int32_t section, FrameworkString name);
void SetSectionName(SettingsStore& store, int32_t section, const FrameworkString& name);
void FillSettingsDefaults(SettingsStore& store);
bool OpenSettingsKey(SettingsStore& store, RegistryKey& key, bool create);
bool ReadKnownSettings(SettingsStore& store);
bool ReadAllSettings(SettingsStore& store);
void ClearSettingsStore(SettingsStore& store);

// The process-wide store: built once (under a queued lock) when none exists, read without
// a lock, freed by its one user (who holds a lock of its own).
SettingsStore* CreateSharedSettingsStore(bool enumerate_all);
SettingsStore* SharedSettingsStore();
void FreeSharedSettingsStore();

// The defaults table (settings_defaults.cpp): per section its name and its declared
// value names separated by spaces.
struct DeclaredSection {
  const wchar_t* name;
  const wchar_t* values;
};
extern const DeclaredSection kDeclaredSections[];
extern const int kDeclaredSectionCount;

#endif
