// Registry access at the framework's registry locations: opening keys by location and
// sub-path, moving between keys, typed reads, writes (below the current user only), the
// process stamp of volatile keys and the framework settings below "Settings\Debug".
#ifndef ZEDGE_FRAMEWORK_REGISTRY_KEY_H
#define ZEDGE_FRAMEWORK_REGISTRY_KEY_H

#include <cstdint>
#include <vector>

#include "framework/framework_string.h"
#include "platform/registry/zav_registry.h"

// Location flags.
inline constexpr uint32_t kLocationServiceName = 0x1;  // the path holds one "%s" for a service name
inline constexpr uint32_t kLocationVolatile = 0x100;   // keys are created volatile and stamped

struct RegistryLocation {
  ZavRegKey root;  // 0: none, the caller's path names its root
  const wchar_t* path;
  uint32_t flags;
};

// The location's entry, or null for a number the table does not list (0 to 23 are
// numbered; 7, 8, 11 and 12 are unused).
const RegistryLocation* FindRegistryLocation(int64_t location);

// Framework value types.
inline constexpr int kRegistryTypeOther = 0;
inline constexpr int kRegistryTypeDword = 1;
inline constexpr int kRegistryTypeText = 2;
inline constexpr int kRegistryTypeBinary = 3;
inline constexpr int kRegistryTypeQword = 4;
inline constexpr int kRegistryTypeExpandText = 5;  // read and written as it is, not expanded
inline constexpr int kRegistryTypeMultiText = 6;   // read only

class RegistryKey : public FrameworkAllocated {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  // Flushes when dirty, closes the key (and a per-user root).
  virtual ~RegistryKey();

  bool volatile_keys = false;
  ZavRegKey root = 0;
  ZavRegKey handle = 0;
  bool dirty = false;
  FrameworkString path;  // below the root, no trailing backslash
  bool per_user_root = false;
  std::vector<uint8_t, FrameworkHeapAllocator<uint8_t>> buffer;
  uint32_t data_size = 0;
};

bool OpenRegistryPath(RegistryKey& key, int64_t location, const FrameworkString& sub_path, bool create);
void CloseRegistryKey(RegistryKey& key);
bool CreateSubKey(RegistryKey& key, const FrameworkString& name);
bool ChangeKey(RegistryKey& key, const FrameworkString& relative_path);
bool SubKeyExists(RegistryKey& key, const FrameworkString& name);
bool LocationKeyExists(RegistryKey& key, int64_t location);
FrameworkString GetFullKeyName(const RegistryKey& key);
bool EnumerateSubKeys(RegistryKey& key, std::vector<FrameworkString>& names);
bool EnumerateValueNames(RegistryKey& key, std::vector<FrameworkString>& names);
bool ValueExists(RegistryKey& key, const FrameworkString& name);
// Typed reads; the result is written only on success. A number must have exactly its
// size (4 or 8 bytes).
bool ReadDwordValue(RegistryKey& key, const FrameworkString& name, uint32_t& result);
bool ReadQwordValue(RegistryKey& key, const FrameworkString& name, uint64_t& result);
// Text and expandable text as they are; multi-text as "<a> <b>" ("<>" when empty).
bool ReadStringValue(RegistryKey& key, const FrameworkString& name, FrameworkString& result);
// The value's data into the key's buffer (always followed by a zero UTF-16 unit), true
// when it was read and is of the wanted framework type.
bool ReadValueData(RegistryKey& key, const FrameworkString& name, int wanted_type);
bool WriteRegistryValue(RegistryKey& key, const FrameworkString& name, int type, const void* data, uint32_t size);
bool WriteProcessStamp(RegistryKey& key, int64_t location);

// A framework setting: name "Value" or "Sub\Value" below the runtime key's
// "Settings\Debug", the current user's first, then the machine's.
bool ReadFrameworkSetting(const FrameworkString& name, FrameworkString& result);
bool ReadFrameworkSetting(const FrameworkString& name, uint64_t& result);

#endif
