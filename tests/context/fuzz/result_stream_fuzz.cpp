// Fuzz target of the result stream reader: any bytes, read as a file and, when the block
// bounds itself, as a memory block, into a result that already holds an edge. A refused
// stream must leave that result as it was; a restored one must save again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange_stream_block_bounds.h"
#include "result/edge_selection.h"
#include "context/result_stream.h"
#include "zav_platform.h"

namespace {

// The bytes as a file, kept in an anonymous memory file opened by its path.
class InputFile {
 public:
  InputFile() {
    fd_ = memfd_create("result_stream_fuzz", 0);
    path_ = L"/proc/self/fd/" + std::to_wstring(fd_);
  }
  ~InputFile() { close(fd_); }
  bool Fill(const std::uint8_t* data, std::size_t size) {
    return fd_ >= 0 && ftruncate(fd_, 0) == 0 &&
           (size == 0 || pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size));
  }
  const wchar_t* path() const { return path_.c_str(); }

 private:
  int fd_ = -1;
  std::wstring path_;
};

// A result with one excluded edge of three edgels, label 5.
void Prepare(EdgeResult& result) {
  result.edge_type = kEdgeTypeContour;
  EdgeRecord& edge = NewEdge(*result.edge_set);
  const EdgePoint points[] = {{1.0, 1.0}, {2.0, 1.0}, {3.0, 1.5}};
  edge.pixel_edgels.Assign(points, 3);
  edge.label = 5;
  result.edge_set->next_label = 6;
  ExcludeEdges(*result.edge_set, kAllEdges);
  RebuildEdgeLists(result);
}

bool Unchanged(EdgeResult& result) {
  EdgeSet& set = *result.edge_set;
  if (GetLiveEdgeCount(set) != 1 || set.next_label != 6 || set.included_count != 0) return false;
  const EdgeRecord& edge = GetLiveEdge(set.pool, 0);
  return edge.label == 5 && edge.pixel_edgels.Count() == 3 && edge.pixel_edgels[2].y == 1.5 &&
         result.edge_type == kEdgeTypeContour;
}

void Check(EdgeResult& result, bool restored) {
  if (!restored && !Unchanged(result)) std::abort();
  if (restored) {
    result.save_controls[2] = -9997.0;
    SaveResultStream(result, nullptr, 5061, kStreamDefaultVersion);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InputFile file;
  if (file.Fill(data, size)) {
    EdgeResult result(ZAV_DEFAULT_SYSTEM);
    Prepare(result);
    Check(result, RestoreResultFromFile(result, file.path()));
  }
  if (stream_test::MemoryBlockIsSelfBounded(data, size)) {
    // An exact copy, so a read past the block is a read past the allocation.
    std::vector<std::uint8_t> block(data, data + size);
    EdgeResult result(ZAV_DEFAULT_SYSTEM);
    Prepare(result);
    int64_t read = 0;
    Check(result, RestoreResultFromStream(result, block.data(), kResultStreamMemory, &read));
  }
  return 0;
}
