// The settings store and its registry readers.
#include "framework/settings_store.h"

#include <atomic>
#include <cwchar>
#include <string_view>

#include "framework/queued_lock.h"

namespace {

// Keeps named 32-bit settings in memory and fills them from the registry. Construction first lays
// out sections and unset entries from the defaults table, then one of two readers walks the
// sub-keys below "Controls" and marks what it finds as set. The integer lookup answers only from
// set entries, so when the registry cannot be read, callers get their own defaults. The sections
// hold raw pointers that the store owns until it is cleared. One shared instance is published
// through this atomic pointer, and the lock beside it guards its creation.
std::atomic<SettingsStore*> g_shared_store{nullptr};
QueuedLock g_shared_store_lock;

// FindSection answers -1 for an unknown name, and that result can be passed on as it is: the
// functions that take a position check it here and then do nothing or answer null, empty or the
// default.
bool ValidSection(const SettingsStore& store, int32_t section) {
  return section >= 0 && static_cast<size_t>(section) < store.sections.size();
}

// Reads one registry value into the section: a declared entry of that name (any case)
// takes it, any other name is added. False when the value is no 32-bit number.
bool ReadIntoSection(SettingsStore& store, RegistryKey& key, int32_t section, const FrameworkString& name) {
  uint32_t number = 0;
  // The number goes into a local first, so a failed read leaves the entry's earlier value and flag
  // untouched.
  if (!ReadDwordValue(key, name, number)) return false;
  if (SettingValue* entry = FindSettingValue(store, section, name)) {
    entry->value = number;
    entry->flags |= kSettingIsSet;
  } else {
    SetSettingValue(store, section, name, number);
  }
  return true;
}

// Moves into a section's key, reads it and moves back. A failed move makes the reader's
// result false and closes the key, which ends the reader's walk (false).
template <class Read>
bool VisitSectionKey(RegistryKey& key, const FrameworkString& name, bool& result, Read read) {
  // The return value tells only whether the key is still usable for the next section; result also
  // collects read failures, which do not stop the walk.
  if (!ChangeKey(key, name)) {
    result = false;
    return false;
  }
  read();
  // Section names are resolved relative to "Controls", so the key must be back there before the
  // next section is tried.
  if (!ChangeKey(key, FrameworkString(L".."))) {
    result = false;
    return false;
  }
  return true;
}

}  // namespace

SettingsStore::SettingsStore(bool enumerate_all_values) : enumerate_all(enumerate_all_values ? 1 : 0) {
  // The defaults must come first: both readers match registry names against the sections and
  // entries declared here.
  FillSettingsDefaults(*this);
  if (enumerate_all != 0) {
    ReadAllSettings(*this);
  } else {
    ReadKnownSettings(*this);
  }
  section_cursor = 0;
  value_cursor = 0;
}

SettingsStore::~SettingsStore() { ClearSettingsStore(*this); }

int32_t GetSettingInt(const SettingsStore& store, int32_t section, const FrameworkString& name, int32_t default_value) {
  const SettingValue* entry = FindSettingValue(store, section, name);
  // A declared entry that was never read holds 0 with the flag clear; testing the flag keeps that
  // 0 from being taken for a stored 0.
  if (entry == nullptr || (entry->flags & kSettingIsSet) == 0) return default_value;
  // Values are stored unsigned, so a stored 0xFFFFFFFF comes back as -1.
  return static_cast<int32_t>(entry->value);
}

int32_t FindSection(const SettingsStore& store, const FrameworkString& name) {
  for (size_t i = 0; i < store.sections.size(); ++i) {
    if (store.sections[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

const FrameworkString& SectionName(const SettingsStore& store, int32_t section) {
  // A static object gives the returned reference something that outlives the call. For a valid
  // position the reference points into the store and may not survive a section being added.
  static const FrameworkString kEmpty;
  return ValidSection(store, section) ? store.sections[static_cast<size_t>(section)].name : kEmpty;
}

// The returned entry is writable even through a const store. It stays at its address while
// sections or values are added, because the vectors hold only pointers, and it ends with
// ClearSettingsStore.
SettingValue* FindSettingValue(const SettingsStore& store, int32_t section, const FrameworkString& name) {
  if (name.empty() || !ValidSection(store, section)) return nullptr;
  for (SettingValue* entry : store.sections[static_cast<size_t>(section)].values) {
    if (entry->name.EqualsIgnoringCase(name)) return entry;
  }
  return nullptr;
}

bool SetSettingValue(SettingsStore& store, int32_t section, const FrameworkString& name, uint32_t value) {
  if (name.empty() || !ValidSection(store, section)) return false;
  if (SettingValue* entry = FindSettingValue(store, section, name)) {
    entry->value = value;
    entry->flags |= kSettingIsSet;
    return false;
  }
  auto* entry = new SettingValue;
  entry->name = name;
  entry->value = value;
  entry->flags = kSettingIsSet;
  store.sections[static_cast<size_t>(section)].values.push_back(entry);
  return true;
}

bool SetSettingInSection(SettingsStore& store, const FrameworkString& section_name, const FrameworkString& name,
                         uint32_t value, int32_t& position) {
  store.sections.emplace_back();
  // The position is handed out before the value is set, so the new section exists even when an
  // empty name makes the result false. No search for a section of the same name is made.
  position = static_cast<int32_t>(store.sections.size() - 1);
  SetSectionName(store, position, section_name);
  return SetSettingValue(store, position, name, value);
}

// The entry starts with value 0 and no set flag, so it is known by name but GetSettingInt still
// answers the default. Duplicates are not checked; a lookup finds the first.
void AddDeclaredValue(SettingsStore& store, int32_t section, FrameworkString name) {
  if (!ValidSection(store, section)) return;
  auto* entry = new SettingValue;
  entry->name = std::move(name);
  store.sections[static_cast<size_t>(section)].values.push_back(entry);
}

void SetSectionName(SettingsStore& store, int32_t section, const FrameworkString& name) {
  if (ValidSection(store, section)) store.sections[static_cast<size_t>(section)].name = name;
}

void FillSettingsDefaults(SettingsStore& store) {
  ClearSettingsStore(store);
  store.sections.resize(static_cast<size_t>(kDeclaredSectionCount));
  const std::wstring_view trace_categories = L"TraceCategories_%d";
  for (int32_t section = 0; section < kDeclaredSectionCount; ++section) {
    SetSectionName(store, section, FrameworkString(kDeclaredSections[section].name));
    const std::wstring_view names = kDeclaredSections[section].values;
    size_t start = 0;
    // Splits at single spaces: for "Ab Cd" the first pass takes 0 to 2 and moves start to 3, the
    // second finds no space, takes up to 5 and sets start to 6, which ends the loop.
    while (start < names.size()) {
      size_t end = names.find(L' ', start);
      if (end == std::wstring_view::npos) end = names.size();
      const std::wstring_view name = names.substr(start, end - start);
      // This one table name is a pattern that stands for fifteen entries, TraceCategories_1 to
      // TraceCategories_15.
      if (name == trace_categories) {
        for (int category = 1; category <= 15; ++category) {
          FrameworkString formatted;
          formatted.FormatString(L"TraceCategories_%d", category);
          AddDeclaredValue(store, section, std::move(formatted));
        }
      } else {
        AddDeclaredValue(store, section, FrameworkString(name.data(), name.size()));
      }
      start = end + 1;
    }
  }
}

bool OpenSettingsKey(SettingsStore&, RegistryKey& key, bool create) {
  const bool opened = OpenRegistryPath(key, 1, FrameworkString(), false);
  if (!opened || !SubKeyExists(key, FrameworkString(L"Controls"))) {
    // Both readers pass create as false, so a missing "Controls" makes them fail here and leaves
    // every declared entry unset.
    if (!create) {
      CloseRegistryKey(key);
      return false;
    }
    if (opened) {
      if (!CreateSubKey(key, FrameworkString(L"Controls"))) {
        CloseRegistryKey(key);
        return false;
      }
    } else {
      OpenRegistryPath(key, 1, FrameworkString(), true);
    }
  }
  // On success the key stands at "Controls", which lets the readers use bare section names.
  if (opened) return ChangeKey(key, FrameworkString(L"Controls"));
  CloseRegistryKey(key);
  return false;
}

bool ReadKnownSettings(SettingsStore& store) {
  RegistryKey key;
  if (!OpenSettingsKey(store, key, false)) return false;
  bool result = true;
  for (size_t section = 0; section < store.sections.size(); ++section) {
    const SettingsSection& entry = store.sections[section];
    // An absent section or value is normal and leaves result true; only a failed move or an
    // unreadable value makes it false.
    if (!SubKeyExists(key, entry.name)) continue;
    const bool walked = VisitSectionKey(key, entry.name, result, [&] {
      for (SettingValue* value : entry.values) {
        if (!ValueExists(key, value->name)) continue;
        uint32_t number = 0;
        if (ReadDwordValue(key, value->name, number)) {
          value->value = number;
          value->flags |= kSettingIsSet;
        } else {
          result = false;
        }
      }
    });
    if (!walked) break;
  }
  CloseRegistryKey(key);
  return result;
}

bool ReadAllSettings(SettingsStore& store) {
  RegistryKey key;
  if (!OpenSettingsKey(store, key, false)) return false;
  bool result = true;
  std::vector<FrameworkString> names;
  // The count is taken before the second loop appends sections, so this loop covers just the
  // declared ones.
  const auto declared = static_cast<int32_t>(store.sections.size());
  bool walked = true;
  for (int32_t section = 0; section < declared && walked; ++section) {
    const FrameworkString section_name = store.sections[static_cast<size_t>(section)].name;
    if (!SubKeyExists(key, section_name)) continue;
    walked = VisitSectionKey(key, section_name, result, [&] {
      if (!EnumerateValueNames(key, names)) result = false;
      // The read stands left of && so that it still runs after an earlier value has failed.
      for (const FrameworkString& name : names) result = ReadIntoSection(store, key, section, name) && result;
    });
  }
  std::vector<FrameworkString> sub_keys;
  if (walked && !EnumerateSubKeys(key, sub_keys)) result = false;
  for (size_t i = 0; i < sub_keys.size() && walked; ++i) {
    const FrameworkString& section_name = sub_keys[i];
    // Sections handled by the first loop are skipped here, so they are neither read twice nor
    // added twice.
    if (FindSection(store, section_name) >= 0) continue;
    walked = VisitSectionKey(key, section_name, result, [&] {
      if (!EnumerateValueNames(key, names)) result = false;
      int32_t position = -1;
      for (const FrameworkString& name : names) {
        uint32_t number = 0;
        if (!ReadDwordValue(key, name, number)) {
          result = false;
        } else if (position < 0) {
          SetSettingInSection(store, section_name, name, number, position);
        } else {
          SetSettingValue(store, position, name, number);
        }
      }
    });
  }
  CloseRegistryKey(key);
  return result;
}

void ClearSettingsStore(SettingsStore& store) {
  while (!store.sections.empty()) {
    auto& values = store.sections.back().values;
    while (!values.empty()) {
      // The vector holds raw pointers, so each entry must be deleted before it is popped; a copy
      // of the section made earlier is left with dangling pointers.
      delete values.back();
      values.pop_back();
    }
    store.sections.pop_back();
  }
}

SettingsStore* CreateSharedSettingsStore(bool enumerate_all) {
  // The flag matters only to the call that builds the store; an existing store keeps the mode it
  // was built with.
  return CreateOnceUnderLock(g_shared_store, g_shared_store_lock,
                             [enumerate_all] { return new SettingsStore(enumerate_all); });
}

SettingsStore* SharedSettingsStore() { return g_shared_store.load(); }

// The pointer is cleared before the delete, so later loads see null and a second call deletes
// nothing. Pointers fetched earlier must no longer be in use.
void FreeSharedSettingsStore() { delete g_shared_store.exchange(nullptr); }
