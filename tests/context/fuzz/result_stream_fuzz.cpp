// Fuzz target of the result stream reader: any bytes, read as a file and, when the block
// bounds itself, as a memory block, into a result that already holds an edge. A refused
// stream must leave that result as it was; a restored one must hold only finite
// coordinates, save again and answer a neighbour search into outputs sized as the exports
// size them.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange_stream_block_bounds.h"
#include "result/edge_selection.h"
#include "context/neighbour_search_entry.h"
#include "context/result_accessor.h"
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

// The maximum neighbour count as a caller reads it back (Z_DEFAULT read as the default).
int64_t ReadBackMaximum(EdgeResult& result) {
  constexpr uint64_t kMaximumNumber = 118 | 0x8000000000;
  int64_t maximum = 0;
  AccessResultValue(result, kMaximumNumber, 0x10000000, &maximum, nullptr, kResultGet, false);
  if (maximum == 0x10000000) AccessResultValue(result, kMaximumNumber, 0x10000000, &maximum, nullptr, kResultDefault, false);
  return maximum;
}

// One point searched into outputs of the entries the settings read back as, so that a
// restored setting that makes the search write more is a write past the allocation.
void SearchOnePoint(EdgeResult& result) {
  constexpr int64_t kLargestTried = int64_t{1} << 16;
  const int64_t entries = ReadBackMaximum(result);
  if (entries != NeighbourAnswersPerPoint(result)) std::abort();
  if (entries > kLargestTried) return;
  std::vector<double> out_x(static_cast<size_t>(entries));
  std::vector<int64_t> out_label(static_cast<size_t>(entries));
  const double x = 2.0;
  const double y = 1.0;
  FindNeighbours(result, 1, &x, &y, nullptr, out_x.data(), nullptr, nullptr, out_label.data(), false, true, false);
}

// Every coordinate of a restored result is a number.
bool AllFinite(EdgeResult& result) {
  EdgeSet& set = *result.edge_set;
  for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, i);
    for (const EdgelArray* edgels : {&edge.pixel_edgels, static_cast<const EdgelArray*>(edge.world_edgels)})
      for (const EdgePoint& p : *edgels)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  return true;
}

void Check(EdgeResult& result, bool restored) {
  if (!restored && !Unchanged(result)) std::abort();
  if (restored && !AllFinite(result)) std::abort();
  if (restored) {
    SearchOnePoint(result);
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
