// A file written in full before it takes the place of the file of its name: a save that
// fails half-way (a full disk, a file-size limit, a failed close) leaves the old file as
// it was and no temporary behind.
#ifndef ZEDGE_FRAMEWORK_REPLACING_FILE_H
#define ZEDGE_FRAMEWORK_REPLACING_FILE_H

#include <cstdio>
#include <string>

class ReplacingFile {
 public:
  ReplacingFile() = default;
  // An open file is discarded: only Finish(true) puts it in place.
  ~ReplacingFile() { Finish(false); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Opens a new file for writing and reading beside `target` (beside the file a link
  // names), with the permissions of the file it will replace. A target that exists and is
  // not a regular file (a device, a pipe) is opened itself, as there is no file to
  // replace; so is an existing file in a folder that takes no new file (the one way to
  // save there). Null when nothing could be opened.
  std::FILE* Open(const std::string& target);
  // Flushes the data to the disk and closes; with `keep` and nothing failed, renames the
  // file over the target, else removes it. True when the target now holds what was
  // written. Later calls answer false.
  bool Finish(bool keep);

 private:
  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temporary_;  // empty when the target itself is written
};

#endif
