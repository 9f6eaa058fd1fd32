// Registry keys at the framework's registry locations.
#include "framework/registry_key.h"

#include <ctime>
#include <cwchar>

#include "framework/environment_lookup.h"
#include "framework/text_encoding.h"

namespace {

// Opens, walks, reads and writes registry keys named by a location number plus a sub-path.
// OpenRegistryPath turns the number into a root and a path through the location table and leaves a
// read handle in the RegistryKey, on which the other functions then work. WriteRegistryValue
// reopens that handle for full access and goes back to reading afterwards. Creating at a volatile
// location first goes through WriteProcessStamp, which itself calls OpenRegistryPath for the
// parent key. Reads share the key's buffer and data_size, so a new read replaces the data of the
// one before. The framework settings sit on top and try the current user's key before the
// machine's.
struct LocationRow {
  int64_t number;
  RegistryLocation entry;
};

// Rows carry their number because the numbering has gaps: number 9 stands at index 7, so the table
// is searched and never indexed by location. A row with flag 0x1 must hold "%s" in its path, as
// OpenRegistryPath cuts two units out where it finds the percent sign. A new row with flag 0x100
// also needs its parent's number in WriteProcessStamp, otherwise creating keys there fails.
constexpr LocationRow kLocations[] = {
    {0, {0, L"", 0}},
    {1, {ZAV_HKEY_LOCAL_MACHINE, L"Software\\Korvane\\Korvane Imaging Library\\Runtime", 0}},
    {2, {ZAV_HKEY_CURRENT_USER, L"Software\\Korvane\\Korvane Imaging Library\\Runtime", 0}},
    {3, {ZAV_HKEY_LOCAL_MACHINE, L"Software\\Korvane\\Korvane Imaging Library\\Runtime\\Install", 0}},
    {4, {ZAV_HKEY_LOCAL_MACHINE, L"Software\\Korvane\\Korvane Imaging Library\\Runtime\\MP", 0}},
    {5, {ZAV_HKEY_LOCAL_MACHINE, L"Software\\Korvane\\Korvane Imaging Library", 0}},
    {6, {ZAV_HKEY_LOCAL_MACHINE, L"Software\\Korvane\\Zeduzuv Arido", 0}},
    {9, {ZAV_HKEY_CURRENT_USER, L"Software\\Korvane\\Korvane Imaging Library\\Runtime\\Volatile", 0x100}},
    {10, {ZAV_HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\%s\\Volatile", 0x101}},
    {13, {ZAV_HKEY_LOCAL_MACHINE, L"Software\\Korvane", 0}},
    {14, {ZAV_HKEY_LOCAL_MACHINE, L"Software\\Korvane\\Korvane Imaging Library\\Runtime\\Defaults", 0}},
    {15, {ZAV_HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\%s\\Parameters", 0x1}},
    {16, {ZAV_HKEY_LOCAL_MACHINE, L"Software\\Korvane\\Korvane Imaging Library\\Runtime\\Volatile", 0x100}},
    {17, {ZAV_HKEY_CURRENT_USER, L"Software\\Korvane", 0}},
    {18, {ZAV_HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\%s", 0x1}},
    {19, {ZAV_HKEY_USERS, L"S-1-5-18\\Software\\Korvane\\Korvane Imaging Library\\Runtime", 0}},
    {20, {ZAV_HKEY_USERS, L"S-1-5-19\\Software\\Korvane\\Korvane Imaging Library\\Runtime", 0}},
    {21, {ZAV_HKEY_USERS, L"S-1-5-20\\Software\\Korvane\\Korvane Imaging Library\\Runtime", 0}},
    {22, {ZAV_HKEY_LOCAL_MACHINE, L"Software\\Korvane Imaging Library\\Runtime\\Volatile", 0x100}},
    {23, {ZAV_HKEY_LOCAL_MACHINE, L"Software\\Korvane Imaging Library\\Runtime", 0}},
};

struct RootName {
  ZavRegKey root;
  const wchar_t* name;
};
// Used in both directions: OpenRegistryPath looks up a root by its name for location 0, and
// GetFullKeyName looks up the name by the root. A root not listed here can't be named in a full
// path.
constexpr RootName kRootNames[] = {
    {ZAV_HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},         {ZAV_HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
    {ZAV_HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"},       {ZAV_HKEY_USERS, L"HKEY_USERS"},
    {ZAV_HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG"},     {ZAV_HKEY_DYN_DATA, L"HKEY_DYN_DATA"},
    {ZAV_HKEY_PERFORMANCE_DATA, L"HKEY_PERFORMANCE_DATA"},
};

// Counts UTF-16 or wide units, not bytes, and includes the room for the terminator of an
// enumerated name.
constexpr size_t kNameBufferUnits = 1024;
constexpr uint32_t kFirstBufferBytes = 1024;

// Puts the fields back to their defaults without closing anything, so CloseHandles must run first
// while handles are open, or they are lost. The buffer and data_size are left alone; ReadValueData
// clears the buffer before it uses it again.
void ResetKey(RegistryKey& key) {
  key.root = 0;
  key.handle = 0;
  key.dirty = false;
  key.per_user_root = false;
  key.path = FrameworkString();
  key.volatile_keys = false;
}

// Closes the key and, when per_user_root is set, the root handle this key opened for itself. A
// predefined root is not owned and is not closed. Works with a zero handle too, which matters
// after a failed open that had already obtained the per-user root.
void CloseHandles(RegistryKey& key) {
  if (key.handle != 0) ZavRegCloseKey(key.handle);
  if (key.per_user_root) ZavRegCloseKey(key.root);
  key.handle = 0;
  // The closed root handle must not be used again, so the predefined constant takes its place.
  // This has to come before the flag is cleared.
  if (key.per_user_root) key.root = ZAV_HKEY_CURRENT_USER;
  key.per_user_root = false;
}

void StripTrailingBackslashes(FrameworkString& text) {
  while (!text.empty() && text.units().back() == u'\\') text.EraseChars(text.length() - 1, 1);
}

// Gives a signed position with -1 for "not found", so callers can test for a negative value and
// add 1 to step past a backslash.
int64_t FindUnit(const FrameworkString& text, char16_t unit, int64_t from = 0) {
  const size_t at = text.units().find(unit, static_cast<size_t>(from));
  return at == FrameworkUnits::npos ? -1 : static_cast<int64_t>(at);
}

int64_t FindLastUnit(const FrameworkString& text, char16_t unit) {
  const size_t at = text.units().rfind(unit);
  return at == FrameworkUnits::npos ? -1 : static_cast<int64_t>(at);
}

FrameworkString Part(const FrameworkString& text, int64_t position, int64_t count = -1) {
  FrameworkString part;
  text.Substring(part, position, count);
  return part;
}

// Matches anywhere in the path and in any case, so "Runtime\VOLATILE\X" counts and so does a key
// whose name merely contains the word. The lowering is done on a copy.
bool ContainsVolatile(const FrameworkString& path) {
  FrameworkString lower = path;
  lower.MakeLowerFrom(0);
  return lower.units().find(u"volatile") != FrameworkUnits::npos;
}

// Opens the key's handle at its root and path (read-only unless asked otherwise).
bool OpenHandle(RegistryKey& key, uint32_t access) {
  return ZavRegOpenKey(key.root, key.path.wide().c_str(), access, &key.handle) == ZAV_REG_SUCCESS;
}

// Closes the handle and opens the same root and path again with other access rights. On failure
// the key has lost its old handle, and the per-user root may still be open, so callers that give
// up on the key must use CloseHandles and not CloseRegistryKey.
bool Reopen(RegistryKey& key, uint32_t access) {
  if (key.handle != 0) ZavRegCloseKey(key.handle);
  key.handle = 0;
  return OpenHandle(key, access);
}

int FrameworkType(uint32_t registry_type) {
  switch (registry_type) {
    case ZAV_REG_DWORD: return kRegistryTypeDword;
    case ZAV_REG_SZ: return kRegistryTypeText;
    case ZAV_REG_BINARY: return kRegistryTypeBinary;
    case ZAV_REG_QWORD: return kRegistryTypeQword;
    case ZAV_REG_EXPAND_SZ: return kRegistryTypeExpandText;
    case ZAV_REG_MULTI_SZ: return kRegistryTypeMultiText;
    default: return kRegistryTypeOther;
  }
}

// The buffer's UTF-16 units from position up to the next zero unit or the end of the
// data read.
FrameworkString UnitsAt(const RegistryKey& key, size_t& position) {
  std::u16string text;
  const size_t units = key.data_size / 2;
  for (; position < units; ++position) {
    const auto unit = static_cast<char16_t>(key.buffer[2 * position] | (key.buffer[2 * position + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return FrameworkString(text);
}

// Collects names by counting the index up until the registry reports no more items, which is the
// one successful way out. The list is emptied first, even when the key is closed. On another error
// the names gathered so far stay in the list, so the result must be checked before they are used.
bool EnumerateNames(RegistryKey& key, std::vector<FrameworkString>& names, bool values) {
  names.clear();
  if (key.handle == 0) return false;
  wchar_t name[kNameBufferUnits];
  for (uint32_t index = 0;; ++index) {
    // Set anew in every round because the call takes it by address and may change it.
    uint32_t length = kNameBufferUnits;
    const int32_t status =
        values ? ZavRegEnumValue(key.handle, index, name, &length) : ZavRegEnumKey(key.handle, index, name, &length);
    if (status == ZAV_REG_ERROR_NO_MORE_ITEMS) return true;
    if (status != ZAV_REG_SUCCESS) return false;
    names.emplace_back(name);
  }
}

// Works through the relative path from the left by recursion. A leading backslash starts again at
// the root, a leading ".." drops the last part, and whatever remains is appended as it is. From
// "A\B", "..\C" first gives "A" and then "A\C". A ".." further inside, as in "C\..", is not
// interpreted. An empty relative path fails.
bool ApplyRelativePath(FrameworkString& path, const FrameworkString& relative) {
  if (relative.empty()) return false;
  if (relative.units().front() == u'\\') {
    // The path is emptied before the rest is applied, so "\C" gives "C" whatever the key was
    // before, and "\" alone leaves the root itself.
    path = FrameworkString();
    return relative.length() == 1 || ApplyRelativePath(path, Part(relative, 1));
  }
  const bool up = relative.units() == u".." || relative.units().compare(0, 3, u"..\\") == 0;
  if (up) {
    // There is nothing above the root, so going up from an empty path fails instead of staying
    // there.
    if (path.empty()) return false;
    const int64_t last = FindLastUnit(path, u'\\');
    path = last < 0 ? FrameworkString() : Part(path, 0, last);
    // Lengths 2 and 3 are ".." and "..\", which have nothing after them; longer text goes on
    // behind the third unit.
    return relative.length() <= 3 || ApplyRelativePath(path, Part(relative, 3));
  }
  if (!path.empty()) path.AppendFrameworkString(FrameworkString(L"\\"));
  path.AppendFrameworkString(relative);
  return true;
}

// The size is in bytes and leaves out a terminator: "ab" is stored as 4 bytes. Reading copes with
// that, as ReadValueData keeps two zero bytes behind the data.
bool WriteText(RegistryKey& key, const wchar_t* name, const FrameworkString& text) {
  return WriteRegistryValue(key, FrameworkString(name), kRegistryTypeText, text.units().data(),
                            static_cast<uint32_t>(text.units().size() * 2));
}

// Exactly one of text and number is expected to be set; number decides which typed read is made. A
// value that exists with another type gives false, just like a missing one, so the caller goes on
// to its next location.
bool ReadSettingAt(int64_t location, const FrameworkString& sub_path, const FrameworkString& value,
                   FrameworkString* text, uint64_t* number) {
  RegistryKey key;
  if (!OpenRegistryPath(key, location, sub_path, false) || !ValueExists(key, value)) return false;
  return number != nullptr ? ReadQwordValue(key, value, *number) : ReadStringValue(key, value, *text);
}

bool ReadFrameworkSettingAs(const FrameworkString& name, FrameworkString* text, uint64_t* number) {
  FrameworkString sub_path(L"Settings\\Debug");
  FrameworkString value = name;
  // Everything before the last backslash names keys and the rest names the value: "Sub\Value"
  // splits at position 3 into the key part "Sub" and the value "Value".
  const int64_t last = FindLastUnit(name, u'\\');
  if (last >= 0) {
    value = Part(name, last + 1);
    sub_path.JoinPath(Part(name, 0, last));
  }
  // Location 2 is the current user's runtime key and location 1 the machine's. The order makes the
  // user's value win, while a user value of the wrong type still lets the machine's through.
  return ReadSettingAt(2, sub_path, value, text, number) || ReadSettingAt(1, sub_path, value, text, number);
}

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const RegistryLocation* FindRegistryLocation(int64_t location) {
  for (const auto& row : kLocations) {
    if (row.number == location) return &row.entry;
  }
  return nullptr;
}

RegistryKey::~RegistryKey() {
  // The flush needs the open handle, so it comes before the close. CloseRegistryKey and a renewed
  // open don't flush; this applies only to a key still open at its end.
  if (dirty && handle != 0) ZavRegFlushKey(handle);
  CloseHandles(*this);
}

// Does nothing when the handle is zero, even if a per-user root is still open. Failure paths that
// may be in that state call CloseHandles and ResetKey themselves.
void CloseRegistryKey(RegistryKey& key) {
  if (key.handle == 0) return;
  CloseHandles(key);
  ResetKey(key);
}

// Whatever the key held before is closed, and every failure leaves it closed and reset. The
// sub_path must not be the key's own path member, because the reset empties that before it is
// read.
bool OpenRegistryPath(RegistryKey& key, int64_t location, const FrameworkString& sub_path, bool create) {
  CloseHandles(key);
  ResetKey(key);
  const RegistryLocation* entry = FindRegistryLocation(location);
  if (entry == nullptr) return false;
  const bool volatile_entry = (entry->flags & kLocationVolatile) != 0;
  // The stamp comes first because it uses the same key as its working object and leaves it reset;
  // fields set before this point would be lost. The parent it opens is not volatile, so the mutual
  // call ends after one level.
  if (volatile_entry && create && !WriteProcessStamp(key, location)) {
    ResetKey(key);
    return false;
  }
  key.volatile_keys = volatile_entry;
  ZavRegKey root = entry->root;
  FrameworkString path;
  if (root == 0) {
    // Location 0 takes the root from the text: "HKEY_LOCAL_MACHINE\Software" splits at position 18
    // into the root name and the path "Software". A root name without a backslash after it is
    // refused.
    const int64_t slash = FindUnit(sub_path, u'\\');
    if (slash < 0) {
      ResetKey(key);
      return false;
    }
    const FrameworkString root_name = Part(sub_path, 0, slash);
    for (const auto& known : kRootNames) {
      if (root_name.EqualsIgnoringCase(FrameworkString(known.name))) root = known.root;
    }
    if (root == 0) {
      ResetKey(key);
      return false;
    }
    path = Part(sub_path, slash + 1);
  } else if ((entry->flags & kLocationServiceName) == 0) {
    path = FrameworkString(entry->path);
    if (!sub_path.empty()) {
      path.AppendFrameworkString(FrameworkString(L"\\"));
      path.AppendFrameworkString(sub_path);
    }
  } else {
    // The first part of the sub-path is the service name, so an empty one can't be resolved and
    // the open fails.
    if (sub_path.empty()) {
      ResetKey(key);
      return false;
    }
    const int64_t slash = FindUnit(sub_path, u'\\');
    const FrameworkString service = slash < 0 ? sub_path : Part(sub_path, 0, slash);
    path = FrameworkString(entry->path);
    const int64_t marker = FindUnit(path, u'%');
    // Removing the two units of "%s" leaves marker at the place where the name goes in. For
    // location 15 and "Svc\A" the path becomes "SYSTEM\CurrentControlSet\Services\Svc\Parameters",
    // and the rest of the sub-path, "\A", follows with its own backslash.
    path.EraseChars(marker, 2);
    FrameworkString formatted = Part(path, 0, marker);
    formatted.AppendFrameworkString(service);
    formatted.AppendFrameworkString(Part(path, marker));
    path = formatted;
    if (slash >= 0) path.AppendFrameworkString(Part(sub_path, slash));
  }
  // Creation below a volatile key is accepted only through a volatile location, which has written
  // the stamp by now: location 1 with "Volatile\X" is refused. Opening such a path without create
  // is allowed, and the flag then makes a later CreateSubKey create volatile keys as well.
  if (ContainsVolatile(path)) {
    if (create && (!volatile_entry || entry->root == 0)) {
      ResetKey(key);
      return false;
    }
    key.volatile_keys = true;
  }
  // The stored path must not end in a backslash, since names are appended with one of their own
  // and going up cuts at the last one.
  StripTrailingBackslashes(path);
  key.path = path;
  key.root = root;
  if (root == ZAV_HKEY_CURRENT_USER) {
    ZavRegKey user = 0;
    // If this fails, the predefined root stays in place and serves instead. GetFullKeyName and
    // WriteRegistryValue accept both forms, and per_user_root records that the root handle has to
    // be closed.
    if (ZavRegOpenCurrentUser(ZAV_KEY_ALL_ACCESS, &user) == ZAV_REG_SUCCESS) {
      key.root = user;
      key.per_user_root = true;
    }
  }
  bool opened = false;
  if (create) {
    opened = ZavRegCreateKey(key.root, key.path.wide().c_str(),
                             key.volatile_keys ? ZAV_REG_OPTION_VOLATILE : ZAV_REG_OPTION_NON_VOLATILE, ZAV_KEY_READ,
                             &key.handle, nullptr) == ZAV_REG_SUCCESS;
    // Set even when the key was already there, as the create call isn't asked whether it made a
    // new one.
    key.dirty = opened;
  } else {
    opened = OpenHandle(key, ZAV_KEY_READ);
  }
  if (!opened) {
    // CloseRegistryKey would not do here: it returns at once on a zero handle and would leave the
    // per-user root open.
    CloseHandles(key);
    ResetKey(key);
  }
  return opened;
}

// Creates the key below the current one but stays on the current one: the child's handle is closed
// straight away and the key is reopened at its own path. Whether the child is volatile follows the
// key's volatile_keys. To work in the child, call ChangeKey afterwards.
bool CreateSubKey(RegistryKey& key, const FrameworkString& name) {
  if (key.handle == 0) return false;
  FrameworkString sub = name;
  StripTrailingBackslashes(sub);
  ZavRegKey created = 0;
  if (ZavRegCreateKey(key.handle, sub.wide().c_str(),
                      key.volatile_keys ? ZAV_REG_OPTION_VOLATILE : ZAV_REG_OPTION_NON_VOLATILE, ZAV_KEY_READ, &created,
                      nullptr) != ZAV_REG_SUCCESS) {
    return false;
  }
  ZavRegCloseKey(created);
  key.dirty = true;
  return Reopen(key, ZAV_KEY_READ);
}

// Moves the key in place, by path, keeping its root. It is all or nothing in an unusual sense:
// when the path can't be applied or opened, the key is closed and reset and doesn't stay where it
// was, so a caller must open it again after false.
bool ChangeKey(RegistryKey& key, const FrameworkString& relative_path) {
  if (key.handle == 0) return false;
  const FrameworkString old_path = key.path;
  if (!ApplyRelativePath(key.path, relative_path)) {
    key.path = old_path;
    CloseRegistryKey(key);
    return false;
  }
  if (!Reopen(key, ZAV_KEY_READ)) {
    CloseHandles(key);
    ResetKey(key);
    return false;
  }
  return true;
}

// Opens the child through its full name at location 0 with a separate probe, which leaves this
// key's handle and path alone and closes itself on return. False also covers a child that exists
// but can't be opened for reading.
bool SubKeyExists(RegistryKey& key, const FrameworkString& name) {
  if (key.handle == 0) return false;
  FrameworkString full = GetFullKeyName(key);
  full.AppendFrameworkString(FrameworkString(L"\\"));
  full.AppendFrameworkString(name);
  RegistryKey probe;
  return OpenRegistryPath(probe, 0, full, false);
}

// Asks with an empty sub-path, so it is false for location 0, which needs a root name, and for the
// service locations 10, 15 and 18, which need a service name. The key argument is not used.
bool LocationKeyExists(RegistryKey&, int64_t location) {
  RegistryKey probe;
  return OpenRegistryPath(probe, location, FrameworkString(), false);
}

FrameworkString GetFullKeyName(const RegistryKey& key) {
  if (key.handle == 0) return FrameworkString();
  FrameworkString name;
  // A per-user root is an opened handle that the name table doesn't list, so it is mapped back to
  // the predefined constant before the search.
  const ZavRegKey root = key.per_user_root ? ZAV_HKEY_CURRENT_USER : key.root;
  for (const auto& known : kRootNames) {
    if (known.root == root) name = FrameworkString(known.name);
  }
  if (!key.path.empty()) {
    name.AppendFrameworkString(FrameworkString(L"\\"));
    name.AppendFrameworkString(key.path);
  }
  return name;
}

bool EnumerateSubKeys(RegistryKey& key, std::vector<FrameworkString>& names) {
  return EnumerateNames(key, names, false);
}

bool EnumerateValueNames(RegistryKey& key, std::vector<FrameworkString>& names) {
  return EnumerateNames(key, names, true);
}

// Asks for neither type, data nor size, so the success of the call alone is the answer and the
// buffer keeps its contents.
bool ValueExists(RegistryKey& key, const FrameworkString& name) {
  return key.handle != 0 &&
         ZavRegQueryValue(key.handle, name.wide().c_str(), nullptr, nullptr, nullptr) == ZAV_REG_SUCCESS;
}

// Tries with the buffer at hand and reads a second time only when the registry reports more data.
// The buffer stays grown for later reads. On a type mismatch the result is false although buffer
// and data_size already describe the new value.
bool ReadValueData(RegistryKey& key, const FrameworkString& name, int wanted_type) {
  if (!ValueExists(key, name)) return false;
  // Two zero bytes beyond the data, so text stored without its terminator still ends.
  if (key.buffer.empty()) key.buffer.resize(kFirstBufferBytes + 2);
  std::fill(key.buffer.begin(), key.buffer.end(), 0);
  uint32_t type = 0;
  // The last two bytes are held back from the registry, so they stay zero: a first buffer of 1026
  // bytes is offered as 1024.
  uint32_t size = static_cast<uint32_t>(key.buffer.size() - 2);
  const std::wstring wide_name = name.wide();
  int32_t status = ZavRegQueryValue(key.handle, wide_name.c_str(), &type, key.buffer.data(), &size);
  if (status == ZAV_REG_ERROR_MORE_DATA) {
    // The size now holds what the value needs, so the new buffer is made that large plus the two
    // zero bytes. A value that grows again between the two calls makes the read fail; there is no
    // third try.
    key.buffer.assign(static_cast<size_t>(size) + 2, 0);
    status = ZavRegQueryValue(key.handle, wide_name.c_str(), &type, key.buffer.data(), &size);
  }
  if (status != ZAV_REG_SUCCESS) return false;
  key.data_size = size;
  return FrameworkType(type) == wanted_type;
}

bool ReadDwordValue(RegistryKey& key, const FrameworkString& name, uint32_t& result) {
  if (!ReadValueData(key, name, kRegistryTypeDword) || key.data_size != 4) return false;
  result = 0;
  // Goes from the highest byte down, which makes the stored order low byte first whatever the
  // machine's own order: 01 02 00 00 gives 0x201, which is 513.
  for (int i = 3; i >= 0; --i) result = (result << 8) | key.buffer[static_cast<size_t>(i)];
  return true;
}

bool ReadQwordValue(RegistryKey& key, const FrameworkString& name, uint64_t& result) {
  // A dword is not widened: another type or size fails, and the result keeps its old value.
  if (!ReadValueData(key, name, kRegistryTypeQword) || key.data_size != 8) return false;
  result = 0;
  for (int i = 7; i >= 0; --i) result = (result << 8) | key.buffer[static_cast<size_t>(i)];
  return true;
}

bool ReadStringValue(RegistryKey& key, const FrameworkString& name, FrameworkString& result) {
  uint32_t type = 0;
  // The type is asked first because three text types are accepted while ReadValueData checks for
  // just one. The type found here is handed on to it, so a value that changes type in between is
  // refused.
  if (key.handle == 0 ||
      ZavRegQueryValue(key.handle, name.wide().c_str(), &type, nullptr, nullptr) != ZAV_REG_SUCCESS) {
    return false;
  }
  const int framework_type = FrameworkType(type);
  if (framework_type != kRegistryTypeText && framework_type != kRegistryTypeExpandText &&
      framework_type != kRegistryTypeMultiText) {
    return false;
  }
  if (!ReadValueData(key, name, framework_type)) return false;
  size_t position = 0;
  if (framework_type != kRegistryTypeMultiText) {
    // Stops at the first zero unit, so text behind an embedded zero is left out, and text stored
    // without a terminator ends at data_size.
    result = UnitsAt(key, position);
    return true;
  }
  FrameworkString joined(L"<");
  bool first = true;
  while (position < key.data_size / 2) {
    const FrameworkString item = UnitsAt(key, position);
    // Steps over the zero that ended the item. The units a, 0, b, 0, 0 give "a" at 0 and "b" at 2,
    // then an empty item at 4 ends the list, and the result is "<a> <b>".
    ++position;
    if (item.empty()) break;
    if (!first) joined.AppendFrameworkString(FrameworkString(L"> <"));
    joined.AppendFrameworkString(item);
    first = false;
  }
  joined.AppendFrameworkString(FrameworkString(L">"));
  result = joined;
  return true;
}

bool WriteRegistryValue(RegistryKey& key, const FrameworkString& name, int type, const void* data, uint32_t size) {
  // Writes are limited to the current user's tree, reached either by the predefined root or by a
  // per-user root; keys below the machine or HKEY_USERS roots are refused before the handle is
  // touched.
  if (key.handle == 0 || (key.root != ZAV_HKEY_CURRENT_USER && !key.per_user_root)) return false;
  if (!Reopen(key, ZAV_KEY_ALL_ACCESS)) {
    // When full access is denied, the key goes back to reading so that it remains usable, and only
    // the write fails. If even that fails, the key is closed and reset.
    if (!Reopen(key, ZAV_KEY_READ)) {
      CloseHandles(key);
      ResetKey(key);
    }
    return false;
  }
  uint32_t registry_type = 0;
  switch (type) {
    case kRegistryTypeDword: registry_type = ZAV_REG_DWORD; break;
    case kRegistryTypeText: registry_type = ZAV_REG_SZ; break;
    case kRegistryTypeBinary: registry_type = ZAV_REG_BINARY; break;
    case kRegistryTypeQword: registry_type = ZAV_REG_QWORD; break;
    case kRegistryTypeExpandText: registry_type = ZAV_REG_EXPAND_SZ; break;
    // Multi-text and unknown types end here and are not written; the call still returns the key to
    // read access and answers false.
    default: registry_type = ZAV_REG_NONE; break;
  }
  bool written = false;
  if (registry_type != ZAV_REG_NONE) {
    written = ZavRegSetValue(key.handle, name.wide().c_str(), registry_type, static_cast<const uint8_t*>(data), size) ==
              ZAV_REG_SUCCESS;
    if (written) key.dirty = true;
  }
  // The reopening stands first in the condition, so it happens even when nothing was written.
  // False can therefore also mean that the value was written but the key couldn't be opened again.
  return Reopen(key, ZAV_KEY_READ) && written;
}

// Makes sure a volatile location's key exists, writing the creation time and process details when
// it creates it. The key serves as a working object and is closed and reset on return. The answer
// says whether the location's key is there; results of the separate value writes are not looked
// at.
bool WriteProcessStamp(RegistryKey& key, int64_t location) {
  // Locations 9, 16 and 22 lie directly below 2, 1 and 23. Other numbers give 0, whose open fails
  // on the empty sub-path, so the call returns false for them and the entry looked up further down
  // can't be null.
  const int64_t parent = location == 9 ? 2 : location == 16 ? 1 : location == 22 ? 23 : 0;
  // Opening the parent with create makes sure it exists as a non-volatile key before the volatile
  // one is made below it.
  if (!OpenRegistryPath(key, parent, FrameworkString(), true)) return false;
  // A key that is already there keeps its first stamp; the values are written only by the process
  // that creates it.
  if (LocationKeyExists(key, location)) {
    CloseRegistryKey(key);
    return true;
  }
  const RegistryLocation* entry = FindRegistryLocation(location);
  CloseRegistryKey(key);
  key.volatile_keys = true;
  key.root = entry->root;
  key.path = FrameworkString(entry->path);
  if (key.root == ZAV_HKEY_CURRENT_USER) {
    ZavRegKey user = 0;
    if (ZavRegOpenCurrentUser(ZAV_KEY_ALL_ACCESS, &user) == ZAV_REG_SUCCESS) {
      key.root = user;
      key.per_user_root = true;
    }
  }
  // Created directly, because OpenRegistryPath with create would call this function again for the
  // same location.
  const bool created = ZavRegCreateKey(key.root, key.path.wide().c_str(), ZAV_REG_OPTION_VOLATILE, ZAV_KEY_READ,
                                       &key.handle, nullptr) == ZAV_REG_SUCCESS;
  if (created) {
    key.dirty = true;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The value is a dword, so the upper half of the time is dropped: 0x100000005 would be stored
    // as 5.
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(now) & 0xFFFFFFFFu);
    WriteRegistryValue(key, FrameworkString(L"Creation Time"), kRegistryTypeDword, &low, 4);
    FrameworkString time_text;
    time_text.FormatTimeString(now);
    WriteText(key, L"Creation Time String", time_text);
    FrameworkString file_name;
    FrameworkString arguments;
    GetProcessIdentity(nullptr, nullptr, &file_name, &arguments, nullptr);
    WriteText(key, L"Process Name", file_name);
    WriteText(key, L"Process Arguments", arguments);
    WriteText(key, L"PathCreator", key.path);
  }
  CloseHandles(key);
  ResetKey(key);
  return created;
}

bool ReadFrameworkSetting(const FrameworkString& name, FrameworkString& result) {
  return ReadFrameworkSettingAs(name, &result, nullptr);
}

// Finds only qword values; a dword of the same name counts as not found, and the result is then
// left as it was.
bool ReadFrameworkSetting(const FrameworkString& name, uint64_t& result) {
  return ReadFrameworkSettingAs(name, nullptr, &result);
}
