// Writes beside the target and renames over it once everything is on the disk.
#include "framework/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::atomic<unsigned> g_temporary_counter{0};

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& path) {
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  ::fsync(folder);
  ::close(folder);
}

}  // namespace

std::FILE* ReplacingFile::Open(const std::string& target) {
  Finish(false);
  if (target.empty()) return nullptr;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    file_ = std::fopen(target.c_str(), "w+b");
    return file_;
  }
  // A file that may not be written is not replaced either.
  if (exists && ::access(target.c_str(), W_OK) != 0) return nullptr;
  target_ = target;
  if (exists) {
    // The file a link names is replaced, not the link.
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) != nullptr) target_ = resolved;
  }
  const mode_t mode = exists ? (existing.st_mode & 07777) : 0666;
  int open_error = 0;
  for (int attempt = 0; attempt < 16 && file_ == nullptr; ++attempt) {
    const std::string name = target_ + ".~" + std::to_string(::getpid()) + "." +
                             std::to_string(g_temporary_counter.fetch_add(1)) + ".tmp";
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      open_error = errno;
      if (open_error == EEXIST) continue;
      break;
    }
    // The old file's permissions, past the umask; a new file gets the umask's.
    if (exists) ::fchmod(fd, mode);
    file_ = ::fdopen(fd, "w+b");
    if (file_ == nullptr) {
      ::close(fd);
      ::unlink(name.c_str());
      break;
    }
    temporary_ = name;
  }
  if (file_ == nullptr && exists && (open_error == EACCES || open_error == EPERM)) {
    // A folder that takes no new file while the file itself may be written: written in
    // place, as there is no other way to save there.
    file_ = std::fopen(target_.c_str(), "w+b");
    target_.clear();
    return file_;
  }
  if (file_ == nullptr) target_.clear();
  return file_;
}

bool ReplacingFile::Finish(bool keep) {
  if (file_ == nullptr) return false;
  bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  if (ok && !temporary_.empty() && ::fsync(::fileno(file_)) != 0) ok = false;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (!temporary_.empty()) {
    if (keep && ok && ::rename(temporary_.c_str(), target_.c_str()) == 0) {
      SyncFolder(target_);
    } else {
      ::unlink(temporary_.c_str());
      ok = false;
    }
  }
  temporary_.clear();
  target_.clear();
  return keep && ok;
}
