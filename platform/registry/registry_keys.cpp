// The registry stand-in's keys: handles, the two file-backed stores, reading and the
// locked, atomic writes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/core/zav_core.h"
#include "platform/registry/registry_tree.h"
#include "platform/registry/zav_registry.h"

namespace zav_registry {

namespace {

constexpr int32_t kKeyDeleted = 1018;
constexpr int kMachineStore = 0;
constexpr int kUserStore = 1;
constexpr int64_t kRootBase = 0x80000000LL;

// What was last read from a file: its identity on disk, so a change is noticed.
struct FileState {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileState& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

struct Store {
  std::string folder;
  std::string file;
  bool loaded = false;
  FileState state;
  bool broken = false;
  bool missing = false;
  std::string why;       // why the file cannot be read (empty when it can)
  std::string text;      // the bytes last read
  std::string reported;  // the file and identity last reported as broken
  uint64_t generation = 1;
  RegNode top;
};

struct OpenKey {
  int store = 0;
  std::vector<std::u16string> path;  // root name first
  uint32_t access = 0;
  // The key's node in the store's tree of that generation (nodes never move while a tree
  // lives; a new reading of the file makes a new generation).
  RegNode* node = nullptr;
  uint64_t generation = 0;
};

std::mutex g_mutex;
Store g_stores[2];
std::map<int64_t, OpenKey> g_keys;
int64_t g_next_key = 1;

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string StoreFolder(int store) {
  if (store == kMachineStore) {
    const std::string folder = EnvironmentValue("ZAV_MACHINE_CONFIG_DIR");
    return folder.empty() ? "/etc/zav" : folder;
  }
  std::string folder = EnvironmentValue("ZAV_USER_CONFIG_DIR");
  if (!folder.empty()) return folder;
  folder = EnvironmentValue("XDG_CONFIG_HOME");
  if (!folder.empty()) return folder + "/zav";
  folder = EnvironmentValue("HOME");
  return folder.empty() ? std::string() : folder + "/.config/zav";
}

void EmptyTree(RegNode& top) {
  top.children.clear();
  for (const char16_t* root : kRootNames) top.AddChild(root, false);
}

bool HoldsVolatileKey(const RegNode& node) {
  for (const auto& child : node.children) {
    if (child->is_volatile || HoldsVolatileKey(*child)) return true;
  }
  return false;
}

// Volatile keys belong to this process: they survive a new reading of the file. A key
// the file now has under the same name wins.
void GraftVolatileKeys(RegNode& from, RegNode& to) {
  for (auto& child : from.children) {
    RegNode* same = to.FindChild(child->name);
    if (child->is_volatile) {
      if (same == nullptr) to.children.push_back(std::move(child));
    } else if (HoldsVolatileKey(*child)) {
      GraftVolatileKeys(*child, same != nullptr ? *same : to.AddChild(child->name, false));
    }
  }
}

void ReportBroken(Store& s, const std::string& why) {
  const std::string identity = s.file + "/" + std::to_string(s.state.inode) + "/" + std::to_string(s.state.size) + "/" +
                               std::to_string(s.state.modified.tv_sec) + "." + std::to_string(s.state.modified.tv_nsec);
  if (identity == s.reported) return;
  s.reported = identity;
  std::u16string detail16;
  std::wstring detail;
  Utf8ToUtf16("Registry file " + s.file + " is not usable (" + why + "); it reads as empty.", detail16);
  Utf16ToWide(detail16, detail);
  ZavErrorReport(nullptr, ZAV_REG_ERROR_BADDB, L"Registry error.", detail.c_str(), 0, 0);
}

// A settings file is text of a few kilobytes; one far larger is not a registry file, and
// reading it would only take the memory.
constexpr size_t kLargestStoreFile = size_t{64} << 20;

// The file's bytes, or why it cannot be read (a directory, a device or pipe, a file past
// the size bound); missing is no failure.
void ReadStoreFile(const std::string& file, int stat_result, int stat_error, const struct stat& info, std::string& text,
                   std::string& why, bool& missing) {
  missing = stat_error == ENOENT;
  if (missing) return;
  if (stat_result != 0) {
    why = std::strerror(stat_error);
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    why = "a directory";
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
    return;
  }
  // Never blocks on a pipe put in the file's place after the test above.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    why = "not a regular file";
    ::close(fd);
    return;
  }
  const std::string too_large = "larger than " + std::to_string(kLargestStoreFile) + " bytes";
  if (static_cast<uint64_t>(opened.st_size) > kLargestStoreFile) {
    why = too_large;
    ::close(fd);
    return;
  }
  char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    // The file may grow while it is read.
    if (text.size() + static_cast<size_t>(n) > kLargestStoreFile) {
      why = too_large;
      text.clear();
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  if (n < 0) why = std::strerror(errno);
  ::close(fd);
}

// Reads the store's file when it changed (always with force). Called with g_mutex held.
void Refresh(Store& s, bool force) {
  const std::string folder = StoreFolder(static_cast<int>(&s - g_stores));
  const std::string file = folder.empty() ? std::string() : folder + "/registry.txt";
  FileState now;
  struct stat info {};
  const int stat_result = file.empty() ? -1 : ::stat(file.c_str(), &info);
  const int stat_error = file.empty() ? ENOENT : stat_result != 0 ? errno : 0;
  if (stat_result == 0) {
    now.exists = true;
    now.device = info.st_dev;
    now.inode = info.st_ino;
    now.size = info.st_size;
    now.modified = info.st_mtim;
  }
  // File times are coarse: a file changed within the last two seconds may have changed
  // again without a new time, so its bytes are compared.
  const bool same_file = s.loaded && file == s.file;
  const bool settled = !now.exists || std::time(nullptr) - now.modified.tv_sec > 2;
  if (!force && same_file && now == s.state && settled) return;
  std::string text;
  std::string why;
  bool missing = false;
  ReadStoreFile(file, stat_result, stat_error, info, text, why, missing);
  if (!force && same_file && missing == s.missing && why == s.why && text == s.text) {
    s.state = now;
    return;
  }
  // Another folder is another registry: this process's volatile keys stay with the old one.
  RegNode old;
  if (file == s.file) old.children = std::move(s.top.children);
  s.folder = folder;
  s.file = file;
  s.state = now;
  s.loaded = true;
  s.missing = missing;
  s.why = why;
  s.text = text;
  EmptyTree(s.top);
  ++s.generation;
  if (why.empty() && !missing) {
    RegNode parsed;
    if (ParseRegistryText(text, parsed, why)) s.top.children = std::move(parsed.children);
  }
  s.broken = !why.empty();
  if (s.broken) ReportBroken(s, why);
  GraftVolatileKeys(old, s.top);
}

int StoreOfRoot(int64_t root) { return root == ZAV_HKEY_CURRENT_USER ? kUserStore : kMachineStore; }

// The store and path a handle names; false for an unknown handle.
bool Resolve(ZavRegKey key, int& store, std::vector<std::u16string>& path, uint32_t* access) {
  if (key >= kRootBase && key < kRootBase + 7) {
    store = StoreOfRoot(key);
    path.assign(1, kRootNames[key - kRootBase]);
    if (access != nullptr) *access = ZAV_KEY_ALL_ACCESS;
    return true;
  }
  const auto it = g_keys.find(key);
  if (it == g_keys.end()) return false;
  store = it->second.store;
  path = it->second.path;
  if (access != nullptr) *access = it->second.access;
  return true;
}

RegNode* FindNode(RegNode& top, const std::vector<std::u16string>& path, bool* under_volatile = nullptr) {
  RegNode* node = &top;
  bool volatile_seen = false;
  for (const auto& part : path) {
    node = node->FindChild(part);
    if (node == nullptr) return nullptr;
    volatile_seen = volatile_seen || node->is_volatile;
  }
  if (under_volatile != nullptr) *under_volatile = volatile_seen;
  return node;
}

// Splits a relative key path as the file reader does (see SplitKeyPath); an empty path
// names the key itself.
bool SplitPath(const wchar_t* text, std::vector<std::u16string>& parts) {
  std::u16string path;
  if (!WideToUtf16(text, path)) return false;
  return path.empty() || SplitKeyPath(path, parts);
}

int64_t NewHandle(int store, std::vector<std::u16string> path, uint32_t access) {
  const int64_t handle = g_next_key++;
  g_keys[handle] = OpenKey{store, std::move(path), access};
  return handle;
}

bool MakeFolders(const std::string& folder, mode_t mode) {
  for (size_t slash = 1; slash <= folder.size(); ++slash) {
    if (slash == folder.size() || folder[slash] == '/') {
      const std::string part = folder.substr(0, slash);
      if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

int32_t WriteFailure(int error) { return error == EACCES || error == EPERM || error == EROFS ? 5 : 1013; }

// Writes the store's tree through a temporary file renamed over the old one.
// The new file keeps the old one's permissions; a first per-user file is the user's alone.
int32_t WriteStoreFile(Store& s) {
  const std::string text = FormatRegistryText(s.top);
  const std::string temporary = s.file + ".tmp." + std::to_string(::getpid());
  struct stat old {};
  const mode_t mode = ::stat(s.file.c_str(), &old) == 0 ? (old.st_mode & 07777)
                      : &s == &g_stores[kUserStore]     ? 0600
                                                        : 0644;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return WriteFailure(errno);
  ::fchmod(fd, mode);  // past the umask
  size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), s.file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return WriteFailure(error);
  }
  const int dir = ::open(s.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

// Applies a change that must reach the file: under the file lock, to the file as it is
// now; on any failure the tree is read again, so memory and file agree.
template <class Change>
int32_t ChangeFile(Store& s, Change change) {
  Refresh(s, false);
  if (s.file.empty()) return ZAV_REG_ERROR_CANTWRITE;
  const bool per_user = &s == &g_stores[kUserStore];
  if (!MakeFolders(s.folder, per_user ? 0700 : 0755)) return WriteFailure(errno);
  const std::string lock_name = s.file + ".lock";
  const int lock = ::open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, per_user ? 0600 : 0644);
  if (lock < 0) return WriteFailure(errno);
  int32_t status = 0;
  while (::flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      status = ZAV_REG_ERROR_CANTWRITE;
      break;
    }
  }
  if (status == 0) {
    Refresh(s, true);
    if (s.broken) {
      status = ZAV_REG_ERROR_BADDB;
    } else {
      status = change();
      if (status == 0) status = WriteStoreFile(s);
      if (status != 0) Refresh(s, true);
    }
  }
  ::close(lock);
  Refresh(s, false);
  return status;
}

int32_t OpenOrCreate(ZavRegKey parent, const wchar_t* path, uint32_t options, uint32_t access, ZavRegKey* result,
                     int32_t* created, bool create) {
  if (result == nullptr) return ZAV_REG_ERROR_INVALID_PARAMETER;
  *result = 0;
  if (created != nullptr) *created = 0;
  std::lock_guard<std::mutex> guard(g_mutex);
  int store = 0;
  std::vector<std::u16string> full;
  if (!Resolve(parent, store, full, nullptr)) return ZAV_REG_ERROR_INVALID_HANDLE;
  std::vector<std::u16string> parts;
  if (!SplitPath(path, parts)) return ZAV_REG_ERROR_INVALID_PARAMETER;
  Store& s = g_stores[store];
  Refresh(s, false);
  bool under_volatile = false;
  RegNode* node = FindNode(s.top, full, &under_volatile);
  if (node == nullptr) return kKeyDeleted;
  size_t existing = 0;
  for (; existing < parts.size(); ++existing) {
    RegNode* child = node->FindChild(parts[existing]);
    if (child == nullptr) break;
    under_volatile = under_volatile || child->is_volatile;
    node = child;
  }
  if (existing < parts.size()) {
    if (!create) return ZAV_REG_ERROR_NOT_FOUND;
    const bool make_volatile = (options & ZAV_REG_OPTION_VOLATILE) != 0;
    if (under_volatile && !make_volatile) return ZAV_REG_ERROR_CHILD_MUST_BE_VOLATILE;
    const auto add_parts = [&]() -> int32_t {
      std::vector<std::u16string> prefix = full;
      prefix.insert(prefix.end(), parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(existing));
      RegNode* at = FindNode(s.top, prefix);
      if (at == nullptr) return kKeyDeleted;
      for (size_t i = existing; i < parts.size(); ++i) {
        RegNode* child = at->FindChild(parts[i]);
        at = child != nullptr ? child : &at->AddChild(parts[i], make_volatile);
      }
      return 0;
    };
    const int32_t status = make_volatile ? add_parts() : ChangeFile(s, add_parts);
    if (status != 0) return status;
    if (created != nullptr) *created = 1;
  }
  full.insert(full.end(), parts.begin(), parts.end());
  *result = NewHandle(store, std::move(full), access);
  return 0;
}

// The current node of an open key in the tree as last read (the file is read again when a
// key is opened, not on every read through a handle); called with g_mutex held.
int32_t KeyNode(ZavRegKey key, RegNode*& node) {
  const auto it = g_keys.find(key);
  if (it == g_keys.end()) {
    int store = 0;
    std::vector<std::u16string> path;
    if (!Resolve(key, store, path, nullptr)) return ZAV_REG_ERROR_INVALID_HANDLE;
    Refresh(g_stores[store], false);
    node = FindNode(g_stores[store].top, path);
    return node != nullptr ? 0 : kKeyDeleted;
  }
  OpenKey& open = it->second;
  Store& s = g_stores[open.store];
  if (open.generation != s.generation) {
    open.node = FindNode(s.top, open.path);
    open.generation = s.generation;
  }
  node = open.node;
  return node != nullptr ? 0 : kKeyDeleted;
}

int32_t EnumerateNames(ZavRegKey key, uint32_t index, wchar_t* name, uint32_t* length, bool values) {
  if (name == nullptr || length == nullptr) return ZAV_REG_ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  RegNode* node = nullptr;
  if (const int32_t status = KeyNode(key, node); status != 0) return status;
  const size_t count = values ? node->values.size() : node->children.size();
  if (index >= count) return ZAV_REG_ERROR_NO_MORE_ITEMS;
  const std::u16string& found = values ? node->values[index].name : node->children[index]->name;
  if (found.size() + 1 > *length) return ZAV_REG_ERROR_MORE_DATA;
  std::wstring wide;
  Utf16ToWide(found, wide);
  std::copy(wide.begin(), wide.end(), name);
  name[wide.size()] = L'\0';
  *length = static_cast<uint32_t>(found.size());
  return 0;
}

}  // namespace

}  // namespace zav_registry

using namespace zav_registry;

extern "C" {

ZAV_EXPORT int32_t ZavRegOpenCurrentUser(uint32_t access, ZavRegKey* result) {
  if (result == nullptr) return ZAV_REG_ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  *result = NewHandle(kUserStore, {kRootNames[1]}, access);
  return 0;
}

ZAV_EXPORT int32_t ZavRegOpenKey(ZavRegKey parent, const wchar_t* path, uint32_t access, ZavRegKey* result) {
  return OpenOrCreate(parent, path, 0, access, result, nullptr, false);
}

ZAV_EXPORT int32_t ZavRegCreateKey(ZavRegKey parent, const wchar_t* path, uint32_t options, uint32_t access,
                                   ZavRegKey* result, int32_t* created) {
  return OpenOrCreate(parent, path, options, access, result, created, true);
}

ZAV_EXPORT int32_t ZavRegQueryValue(ZavRegKey key, const wchar_t* name, uint32_t* type, uint8_t* data, uint32_t* size) {
  if (data != nullptr && size == nullptr) return ZAV_REG_ERROR_INVALID_PARAMETER;
  std::u16string value_name;
  if (!WideToUtf16(name, value_name)) return ZAV_REG_ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  RegNode* node = nullptr;
  if (const int32_t status = KeyNode(key, node); status != 0) return status;
  const RegValue* value = node->FindValue(value_name);
  if (value == nullptr) return ZAV_REG_ERROR_NOT_FOUND;
  if (type != nullptr) *type = value->type;
  const auto needed = static_cast<uint32_t>(value->data.size());
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ZAV_REG_ERROR_MORE_DATA;
  }
  if (data != nullptr && needed > 0) std::memcpy(data, value->data.data(), needed);
  if (size != nullptr) *size = needed;
  return 0;
}

ZAV_EXPORT int32_t ZavRegSetValue(ZavRegKey key, const wchar_t* name, uint32_t type, const uint8_t* data,
                                  uint32_t size) {
  std::u16string value_name;
  if (!WideToUtf16(name, value_name) || value_name.size() > kMaxValueNameUnits || (data == nullptr && size > 0)) {
    return ZAV_REG_ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> guard(g_mutex);
  int store = 0;
  std::vector<std::u16string> path;
  uint32_t access = 0;
  if (!Resolve(key, store, path, &access)) return ZAV_REG_ERROR_INVALID_HANDLE;
  if ((access & ZAV_KEY_SET_VALUE) == 0) return ZAV_REG_ERROR_ACCESS_DENIED;
  Store& s = g_stores[store];
  Refresh(s, false);
  bool under_volatile = false;
  if (FindNode(s.top, path, &under_volatile) == nullptr) return kKeyDeleted;
  const auto set = [&]() -> int32_t {
    RegNode* node = FindNode(s.top, path);
    if (node == nullptr) return kKeyDeleted;
    RegValue value{value_name, type, std::vector<uint8_t>(data, data + size)};
    if (RegValue* existing = node->FindValue(value_name)) {
      existing->type = type;
      existing->data = std::move(value.data);
    } else {
      node->values.push_back(std::move(value));
    }
    return 0;
  };
  return under_volatile ? set() : ChangeFile(s, set);
}

ZAV_EXPORT int32_t ZavRegEnumKey(ZavRegKey key, uint32_t index, wchar_t* name, uint32_t* length) {
  return EnumerateNames(key, index, name, length, false);
}

ZAV_EXPORT int32_t ZavRegEnumValue(ZavRegKey key, uint32_t index, wchar_t* name, uint32_t* length) {
  return EnumerateNames(key, index, name, length, true);
}

ZAV_EXPORT int32_t ZavRegFlushKey(ZavRegKey key) {
  std::lock_guard<std::mutex> guard(g_mutex);
  int store = 0;
  std::vector<std::u16string> path;
  return Resolve(key, store, path, nullptr) ? 0 : ZAV_REG_ERROR_INVALID_HANDLE;
}

ZAV_EXPORT int32_t ZavRegCloseKey(ZavRegKey key) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (key >= kRootBase && key < kRootBase + 7) return 0;
  return g_keys.erase(key) == 1 ? 0 : ZAV_REG_ERROR_INVALID_HANDLE;
}

}  // extern "C"
