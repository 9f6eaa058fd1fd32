// The chaining entry, the Fast method in both neighbourhoods and the removal of
// staircase corners.
#include "chains/edgel_chaining.h"

#include "chains/chain_walk.h"
#include "chains/guided_chaining.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "edgels/edgel_tables.h"
#include "framework/parallel_team.h"
#include "framework/conversions.h"
#include "platform/mp/zav_mp.h"

namespace {

struct Offset {
  int dx;
  int dy;
};

// Candidates per last move, in order of preference. Row r is the last move
// (dx, dy) with r = (dy + 1) * 3 + (dx + 1); the centre row is never used.
using NeighbourTable = std::array<std::array<Offset, 7>, 9>;

// All neighbours except the previous pixel.
constexpr NeighbourTable kAllNeighbours = {{
    {{{0, -1}, {-1, 0}, {-1, -1}, {+1, -1}, {-1, +1}, {+1, 0}, {0, +1}}},   // (-1, -1)
    {{{+1, 0}, {-1, 0}, {0, -1}, {+1, -1}, {-1, -1}, {+1, +1}, {-1, +1}}},  // (0, -1)
    {{{0, -1}, {+1, 0}, {+1, -1}, {+1, +1}, {-1, -1}, {-1, 0}, {0, +1}}},   // (+1, -1)
    {{{0, -1}, {0, +1}, {-1, 0}, {-1, -1}, {-1, +1}, {+1, -1}, {+1, +1}}},  // (-1, 0)
    {{}},                                                                   // centre
    {{{0, +1}, {0, -1}, {+1, 0}, {+1, +1}, {+1, -1}, {-1, -1}, {-1, +1}}},  // (+1, 0)
    {{{0, +1}, {-1, 0}, {-1, +1}, {-1, -1}, {+1, +1}, {0, -1}, {+1, 0}}},   // (-1, +1)
    {{{-1, 0}, {+1, 0}, {0, +1}, {-1, +1}, {+1, +1}, {-1, -1}, {+1, -1}}},  // (0, +1)
    {{{0, +1}, {+1, 0}, {+1, +1}, {-1, +1}, {+1, -1}, {0, -1}, {-1, 0}}},   // (+1, +1)
}};
constexpr int kAllNeighbourCount = 7;

// The straight continuation and the neighbours within 90 degrees of it, diagonal
// neighbours first.
constexpr NeighbourTable kForwardNeighbours = {{
    {{{-1, -1}, {+1, -1}, {-1, +1}, {-1, 0}, {0, -1}}},  // (-1, -1)
    {{{-1, -1}, {+1, -1}, {+1, 0}, {-1, 0}, {0, -1}}},   // (0, -1)
    {{{+1, -1}, {+1, +1}, {-1, -1}, {0, -1}, {+1, 0}}},  // (+1, -1)
    {{{-1, +1}, {-1, -1}, {0, -1}, {0, +1}, {-1, 0}}},   // (-1, 0)
    {{}},                                                // centre
    {{{+1, -1}, {+1, +1}, {0, +1}, {0, -1}, {+1, 0}}},   // (+1, 0)
    {{{-1, +1}, {-1, -1}, {+1, +1}, {0, +1}, {-1, 0}}},  // (-1, +1)
    {{{+1, +1}, {-1, +1}, {-1, 0}, {+1, 0}, {0, +1}}},   // (0, +1)
    {{{+1, +1}, {-1, +1}, {+1, -1}, {0, +1}, {+1, 0}}},  // (+1, +1)
}};
constexpr int kForwardNeighbourCount = 5;

// The neighbour lists as element offsets for one map pitch, built once per call.
struct FastNeighbourLists {
  std::array<std::array<int64_t, 7>, 9> offsets{};
  int count = 0;
  bool forward = false;
};

FastNeighbourLists BuildFastNeighbourLists(int64_t pitch, bool forward) {
  const NeighbourTable& table = forward ? kForwardNeighbours : kAllNeighbours;
  FastNeighbourLists lists;
  lists.forward = forward;
  lists.count = forward ? kForwardNeighbourCount : kAllNeighbourCount;
  for (size_t move = 0; move < 9; ++move) {
    if (move == 4) continue;
    for (int c = 0; c < lists.count; ++c) lists.offsets[move][c] = table[move][c].dx + table[move][c].dy * pitch;
  }
  return lists;
}

// The Fast step: the first marked candidate for the last move; the forward form erases
// every candidate after it.
template <class Element>
int64_t StepFast(ChainWalker<Element>& walker, const FastNeighbourLists& lists, int64_t previous, int64_t current) {
  const auto& candidates = lists.offsets[static_cast<size_t>(walker.MoveIndex(current - previous))];
  for (int c = 0; c < lists.count; ++c) {
    const int64_t next = current + candidates[c];
    if (!walker.Marked(next)) continue;
    if (lists.forward) {
      for (int e = c + 1; e < lists.count; ++e) walker.Erase(current + candidates[e]);
    }
    return next;
  }
  return kNoPixel;
}

// The unmarked border lets the walk read every neighbour without a bounds test; a map
// that breaks the rule (a caller's map, not one from edgel detection) is made to keep it.
template <class Element>
void ClearBorder(const ChainingPlanes& planes) {
  Element* map = static_cast<Element*>(planes.map);
  const int64_t last_row = (planes.height - 1) * planes.pitch;
  for (int64_t x = 0; x < planes.width; ++x) {
    map[x] = Element{0};
    map[last_row + x] = Element{0};
  }
  for (int64_t y = 0; y < planes.height; ++y) {
    map[y * planes.pitch] = Element{0};
    map[y * planes.pitch + planes.width - 1] = Element{0};
  }
}

// The Fast walk over every seed.
template <class Element>
void ChainFast(SeedAddresses seeds, const ChainingPlanes& planes, int64_t n, EdgeSet& set, bool forward,
               int32_t correction_class, const SubpixelCorrectionTable* table) {
  ChainWalker<Element> walker(planes, GetPointBuffer(set).data(), correction_class, table);
  const FastNeighbourLists lists = BuildFastNeighbourLists(planes.pitch, forward);
  WalkChains(seeds, planes, n, set, walker,
             [&](int64_t previous, int64_t current) { return StepFast(walker, lists, previous, current); });
}

// The seeds of one or more lists taken one after the other, by their index in the whole.
class SeedLists {
 public:
  explicit SeedLists(std::span<const SeedAddresses> lists) : lists_(lists), starts_(lists.size() + 1, 0) {
    for (size_t l = 0; l < lists.size(); ++l) starts_[l + 1] = starts_[l] + static_cast<int64_t>(lists[l].size());
  }
  int64_t size() const { return starts_.back(); }
  // The list holding seed i (0 <= i < size()).
  size_t ListOf(int64_t i) const {
    return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
  }
  // Seed i, with `list` a list at or before the one holding it, moved on to that one.
  void* At(int64_t i, size_t& list) const {
    while (i >= starts_[list + 1]) ++list;
    return lists_[list][static_cast<size_t>(i - starts_[list])];
  }

 private:
  std::span<const SeedAddresses> lists_;
  std::vector<int64_t> starts_;  // index of each list's first seed, then the count
};

// Bands of the banded walk at most: one for each thread of the largest team.
constexpr int64_t kMaximumBands = 16;

struct BandedChain {
  int64_t seed;   // index of the seed that started it
  int64_t start;  // first point in the set's point buffer
  int64_t count;
};

// A band's runs of marked pixels (in raster order) and their 8-connected parts. Each run
// keeps its first element and one word: while the band is labelled, the index of a run
// of its part that comes earlier (so a smaller index), or, for the first run of its part,
// kRunRoot and the part's pixels; once labelled, the first run of a part that touches a
// border row holds kRunNode and the number of that piece among the band's (see
// BandedLane); once the parts are dealt to the lanes, each run holds the lane that walks
// its part.
constexpr uint32_t kRunRoot = 0x80000000U;
constexpr uint32_t kRunNode = 0xC0000000U;
constexpr uint32_t kRunValue = 0x3FFFFFFFU;
// Marked pixels of a band, and pieces of all bands, at most (within kRunValue).
constexpr int64_t kMaximumRunValue = kRunValue;

// Bit i of the answer: whether element i of the n (at most 64) elements from `elements`
// is marked.
static_assert(std::endian::native == std::endian::little, "the elements are read eight bytes to a word");
inline uint64_t MarkedBits(const uint8_t* elements, int64_t n) {
  // High bit of each byte of a word: whether the byte is not 0; the eight of them to the
  // low byte, each in its place (the products do not overlap).
  auto eight = [](uint64_t word) {
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t high = (((word & kLow) + kLow) | word) & ~kLow;
    return ((high >> 7) * 0x0102040810204080ULL) >> 56;
  };
  uint64_t bits = 0;
  int64_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t word;
    std::memcpy(&word, elements + k, sizeof word);
    bits |= eight(word) << k;
  }
  if (k < n) {
    uint64_t word = 0;
    std::memcpy(&word, elements + k, static_cast<size_t>(n - k));
    bits |= eight(word) << k;
  }
  return bits;
}

// Each lane on cache lines of its own: the threads of neighbouring bands grow their
// lists at the same time.
struct alignas(64) BandedLane {
  int64_t marked = 0;  // marked pixels of the band's rows, then of its own parts (a shared lane: of its parts)
  int64_t first = 0;   // first of its `marked` points in the set's point buffer
  std::vector<BandedChain> chains;
  // A band's runs in raster order: their first columns and their words (see kRunRoot),
  // and the first run of each of its rows, then the run count. The columns past the end
  // of the runs of its first row, of the row scanned last (its last row once scanned)
  // and of the row above it.
  std::vector<uint16_t> runColumns;
  std::vector<uint32_t> runWords;
  std::vector<uint32_t> rowRuns;
  std::vector<uint32_t> firstRowEnds;
  std::vector<uint32_t> rowEnds;
  std::vector<uint32_t> aboveEnds;
  // The band's pieces: its parts that touch its first row (when a band lies above it) or
  // its last row (when one lies below), each with its pixels; the piece of each run of
  // those rows.
  std::vector<uint32_t> pieceSizes;
  std::vector<uint32_t> firstRowPieces;
  std::vector<uint32_t> lastRowPieces;
  // Above a border: the pieces of this band and of the next that touch across it, in pairs.
  std::vector<std::array<uint32_t, 2>> borderPairs;
  bool overflow = false;  // a part of more pixels than a word holds: the walk is left to the sequential form

  // Empty for a new run; the lists keep their room.
  void Reset() {
    marked = 0;
    first = 0;
    chains.clear();
    runColumns.clear();
    runWords.clear();
    rowRuns.clear();
    firstRowEnds.clear();
    rowEnds.clear();
    aboveEnds.clear();
    pieceSizes.clear();
    firstRowPieces.clear();
    lastRowPieces.clear();
    borderPairs.clear();
    overflow = false;
  }
};

// Counters that threads wait on, kept between runs: room made only for more of them
// than any run before needed.
class WaitedCounts {
 public:
  // n counters, all 0.
  std::atomic<int64_t>* Zeroed(int64_t n) {
    if (size_ < n) {
      counts_ = std::make_unique<std::atomic<int64_t>[]>(static_cast<size_t>(n));
      size_ = n;
    }
    for (int64_t i = 0; i < n; ++i) counts_[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
    return counts_.get();
  }

 private:
  std::unique_ptr<std::atomic<int64_t>[]> counts_;
  int64_t size_ = 0;
};

}  // namespace

// The banded walk's lists, kept by the edge set between runs so that a run of a size the
// set has chained before allocates nothing.
struct ChainingScratch {
  std::vector<BandedLane> lanes;                                 // the bands, then a shared lane per border
  // Per chunk, per lane: seeds in order, each as its place in its chunk in 16 bits (a
  // quarter of the room of the lists).
  std::vector<std::vector<std::vector<uint16_t>>> chunkSeeds;
  // The joining of the parts that cross borders: per piece (numbered band after band),
  // an earlier piece of its joined part or itself, its pixels (then, at the first piece
  // of a joined part, the part's), its band, and the lane that walks its part; per first
  // piece, the shared lane dealt; the large parts.
  std::vector<uint32_t> nodeParents;
  std::vector<int64_t> nodeSizes;
  std::vector<uint32_t> nodeBands;
  std::vector<uint32_t> nodeLanes;
  std::vector<uint32_t> partLanes;
  std::vector<uint32_t> largeParts;
  // The seeds that started a chain (bit i: seed i), the chains started before each
  // word's seeds in its piece of words, and the records the chains are stored in.
  std::vector<uint64_t> chainStarts;
  std::vector<int64_t> chainsBefore;
  NewEdgeTable records;
  // Per chunk of the seed list, 1 once it is sorted into the lanes.
  WaitedCounts chunksSorted;
};

namespace {

// The Fast walk of an 8-bit map over bands of rows on a worker team.
//
// A walk reads and erases only the 8-connected part of the marked map that holds its
// seed, and the zeros around it. So the chains of a part depend only on that part and
// on the order of its own seeds, and separate parts can be walked at the same time, in
// any order. Each band labels its own rows in raster order: the runs of marked pixels
// of each row, each joined to the runs of the row above that it touches (8-connected),
// make up the band's parts; then the runs of the two rows at each border join the parts
// of the bands on either side that touch across it. The joined parts (the parts that
// cross a border) go whole to the shared lanes, dealt out so that the lanes hold about
// as many pixels each; every other part lies inside one band. The team and the calling
// thread then walk the lanes (the largest first): a band lane walks, in seed order, the
// seeds of its rows outside the shared parts, a shared lane the seeds of its parts, each
// into a stretch of the set's point buffer of its own, as long as its marked pixels
// (together at most the edgel count). A seed finds its lane by its run: the seeds come
// row by row in column order, as the runs do.
// The chains, put in the order of the seeds that started them, are the sequential
// walk's chains, point for point; they are stored as edges in that order where the
// lanes wrote them, so edges, labels, points and the map left behind are those of the
// sequential walk (only the unused ends of the stretches lie between them). Only when the edgel count bounds the marked edgels
// (as detection's count does) does every chain end where the sequential one does;
// otherwise the sequential walk runs.
class BandedFastChaining {
 public:
  BandedFastChaining(std::span<const SeedAddresses> seeds, const ChainingPlanes& planes, int64_t n, bool forward,
                     int32_t correction_class, const SubpixelCorrectionTable* table)
      : seeds_(seeds),
        planes_(planes),
        n_(n),
        lists_(BuildFastNeighbourLists(planes.pitch, forward)),
        correction_class_(correction_class),
        table_(table) {}

  // False, with the map untouched but for its border (cleared or not), when the walk is
  // left to the sequential form.
  bool Run(EdgeSet& set) {
    const int64_t split = std::max<int64_t>(Value_10006720, 1);
    const int64_t h = planes_.height;
    // Bands of a few split sizes of rows at least: on a textured image a part crosses
    // many borders of thinner bands, and more of the map goes to the shared lanes.
    // An image of fewer rows still gets up to kFewestBands bands of kThinBandSplits
    // split sizes: with its few thick bands only as many threads would walk it (only
    // the parts that cross borders are joined, so thin bands still share the walk out).
    const int64_t parts =
        std::min(std::max(h / split / kBandSplits, std::min(kFewestBands, h / split / kThinBandSplits)), h / 3);
    if (planes_.width <= split || h <= split || parts < 2) return false;
    // The runs keep their columns in 16 bits, and the lanes seeds in 16 within chunks of
    // kChunkSeeds seeds at most, but for the last, which holds fewer than as many more as
    // there are chunks: within 16 bits up to kChunkSeeds chunks.
    if (planes_.width > kWidestRow) return false;
    if (seeds_.size() > kChunkSeeds * kChunkSeeds) return false;
    ParallelTeam team;
    ClearParallelTeam(&team);
    ParallelTeamScope scope(&team);
    const int64_t started = StartParallelTeam(&team, std::min(parts, team.workerCount) - 1, kTeamStartOption);
    if (started < 1) return false;
    // One band per thread: few borders, so that most parts lie inside one band.
    bands_ = std::min({parts, started + 1, kMaximumBands});
    if (set.chaining_scratch == nullptr) set.chaining_scratch = std::make_shared<ChainingScratch>();
    lanes_ = &set.chaining_scratch->lanes;
    chunkSeeds_ = &set.chaining_scratch->chunkSeeds;
    lanes_->resize(static_cast<size_t>(2 * bands_ - 1));  // a shared lane per border after the bands
    for (Lane& lane : *lanes_) lane.Reset();

    for (int64_t b = 0; b < bands_; ++b) bandStart_[static_cast<size_t>(b)] = Rows(b).first * planes_.pitch;
    bandStart_[static_cast<size_t>(bands_)] = h * planes_.pitch;

    // Each band clears its rows' border elements (unless the map came with its border
    // clear) and labels its rows. The map is written only at its border, which the
    // sequential walk clears as well, so it is what that walk starts from when the count
    // sends the walk back.
    for (std::atomic<int64_t>& labelled : bordersLabelled_) labelled.store(0, std::memory_order_relaxed);
    RunClaimedItems(team, bands_, [&](int64_t band) { LabelBand(band); });
    int64_t marked = 0;
    for (int64_t b = 0; b < bands_; ++b) {
      if (LaneAt(b).overflow) return false;
      marked += LaneAt(b).marked;
    }
    if (marked > n_) return false;
    if (!JoinParts(set.chaining_scratch.get())) return false;
    int64_t first = 0;
    for (Lane& lane : *lanes_) {
      lane.first = first;
      first += lane.marked;
    }
    chunks_ = std::max(std::min<int64_t>(kChunksPerThread * (started + 1), std::max<int64_t>(seeds_.size() / 1024, 1)),
                       (seeds_.size() + kChunkSeeds - 1) / kChunkSeeds);
    chunkSeeds_->resize(static_cast<size_t>(chunks_));  // each chunk's lists emptied where it is sorted
    // One run gives each run its lane, sorts the seeds and walks the lanes: the threads
    // claim the items in this order. A chunk is sorted once every band's runs have their
    // lanes, and a lane walks its seeds chunk after chunk, each once it is sorted.
    EdgePoint* points = GetPointBuffer(set).data();
    chainStarts_ = &set.chaining_scratch->chainStarts;
    chainStarts_->assign(static_cast<size_t>((seeds_.size() + 63) / 64), 0);
    const int64_t shared = bands_ - 1;
    const int64_t walks = bands_ + shared;
    // The lanes are claimed largest first (the shared ones first among equals), so that
    // the walks that start last are short ones and the threads end close together.
    std::array<int64_t, 2 * kMaximumBands> order{};
    for (int64_t i = 0; i < walks; ++i) order[static_cast<size_t>(i)] = i < shared ? bands_ + i : i - shared;
    std::stable_sort(order.begin(), order.begin() + walks,
                     [&](int64_t a, int64_t b) { return LaneAt(a).marked > LaneAt(b).marked; });
    laned_.store(0, std::memory_order_relaxed);
    nodeLanes_ = set.chaining_scratch->nodeLanes.data();
    chunkSorted_ = set.chaining_scratch->chunksSorted.Zeroed(chunks_);
    RunClaimedItems(team, bands_ + chunks_ + walks, [&](int64_t item) {
      if (item < bands_) {
        const CountedItem done{laned_};
        LaneRuns(item);
        return;
      }
      item -= bands_;
      if (item < chunks_) {
        SortSeeds(item);
        return;
      }
      WalkLane(order[static_cast<size_t>(item - chunks_)], points);
    });
    StoreChains(set, team);
    ZavMpTeamEnd(team.teamHandle);
    team.startedParts = 0;
    return true;
  }

 private:
  // Pieces of the seed list sorted into lanes at once, and the seeds of a piece at most
  // (but for the last, see Run).
  static constexpr int64_t kChunksPerThread = 2;
  static constexpr int64_t kChunkSeeds = 32768;
  // Words of start bits counted in one piece (the chains of 65536 seeds), and the pieces
  // from which on the team counts them (fewer take less than another run of the team).
  static constexpr size_t kStartWordsPerPiece = 1024;
  static constexpr size_t kStartPiecesForTheTeam = 3;
  // Chains a thread fills records for at least when the team fills them.
  static constexpr int64_t kChainsPerFillingThread = 64;
  // Split sizes of rows in a band at least.
  static constexpr int64_t kBandSplits = 4;
  // Bands an image of fewer rows may still get, of this many split sizes of rows at least.
  static constexpr int64_t kFewestBands = 16;
  static constexpr int64_t kThinBandSplits = 1;

  using Chain = BandedChain;
  using Lane = BandedLane;

  PartItemRange Rows(int64_t band) const { return SplitItemsForPart(planes_.height, bands_, band); }
  // The band of map element p, searched from band `near`.
  int64_t BandOf(int64_t p, int64_t near) const {
    int64_t b = near;
    while (b > 0 && p < bandStart_[static_cast<size_t>(b)]) --b;
    while (b < bands_ - 1 && p >= bandStart_[static_cast<size_t>(b + 1)]) ++b;
    return b;
  }
  uint8_t* Map() const { return static_cast<uint8_t*>(planes_.map); }
  Lane& LaneAt(int64_t i) { return (*lanes_)[static_cast<size_t>(i)]; }

  // Row y's border elements to 0, written only where marked (a map from detection has
  // none there).
  void ClearRowBorder(int64_t y) {
    uint8_t* row = Map() + y * planes_.pitch;
    const int64_t width = planes_.width;
    if (y == 0 || y == planes_.height - 1) {
      for (int64_t x = 0; x < width; ++x)
        if (row[x] != 0) row[x] = 0;
    }
    if (row[0] != 0) row[0] = 0;
    if (row[width - 1] != 0) row[width - 1] = 0;
  }

  // The first run of the part of run i of a band's words (path halving on the way).
  static uint32_t FindRun(uint32_t* words, uint32_t i) {
    while (words[i] < kRunRoot) {
      const uint32_t up = words[i];
      if (words[up] < kRunRoot) words[i] = words[up];
      i = words[i];
    }
    return i;
  }

  // The parts of runs a and b of a band's words made one, under the earlier first run.
  static uint32_t UniteRuns(uint32_t* words, uint32_t a, uint32_t b) {
    a = FindRun(words, a);
    b = FindRun(words, b);
    if (a == b) return a;
    if (b < a) std::swap(a, b);
    words[a] += words[b] & kRunValue;
    words[b] = a;
    return a;
  }

  // A band's rows, each with its border cleared first when the map's may be marked, as
  // runs of marked pixels in raster order, each joined to the runs of the row above it
  // touches; the band's marked pixels counted, and its pieces for the joining.
  void LabelBand(int64_t band) {
    Lane& lane = LaneAt(band);
    const PartItemRange rows = Rows(band);
    const uint8_t* map = Map();
    const int64_t pitch = planes_.pitch;
    const int64_t width = planes_.width;
    std::vector<uint16_t>& columns = lane.runColumns;
    std::vector<uint32_t>& words = lane.runWords;
    int64_t marked = 0;
    int64_t aboveFirst = 0;  // the first run of the row above
    for (int64_t y = rows.first; y < rows.end; ++y) {
      // Each row lies in pages of its own, where the processor's own fetching starts
      // afresh: the row after next is asked for while this one is labelled.
      if (y + 2 < rows.end)
        for (int64_t x = 0; x < width; x += 64) __builtin_prefetch(map + (y + 2) * pitch + x);
      if (!planes_.border_clear) ClearRowBorder(y);
      const auto rowFirst = static_cast<int64_t>(words.size());
      lane.rowRuns.push_back(static_cast<uint32_t>(rowFirst));
      std::swap(lane.rowEnds, lane.aboveEnds);
      lane.rowEnds.clear();
      // The first and last rows are clear.
      if (y != 0 && y != planes_.height - 1) {
        const uint8_t* row = map + y * pitch;
        size_t above = 0;  // the first run of the row above that may touch the next run
        const size_t aboveRuns = lane.aboveEnds.size();
        // A run of the row over columns first .. end - 1; a run of the row above over
        // columns a .. b - 1 touches it when a <= end and b >= first.
        auto add = [&](int64_t first, int64_t end) {
          const int64_t length = end - first;
          lane.rowEnds.push_back(static_cast<uint32_t>(end));
          marked += length;
          while (above < aboveRuns && lane.aboveEnds[above] < first) ++above;
          uint32_t word = kRunRoot | static_cast<uint32_t>(length);
          for (size_t a = above; a < aboveRuns; ++a) {
            const auto run = static_cast<uint32_t>(aboveFirst + static_cast<int64_t>(a));
            if (columns[run] > end) break;
            if (word >= kRunRoot) {
              const uint32_t root = FindRun(words.data(), run);
              words[root] += static_cast<uint32_t>(length);
              word = root;
            } else {
              word = UniteRuns(words.data(), word, run);
            }
          }
          columns.push_back(static_cast<uint16_t>(first));
          words.push_back(word);
        };
        // The row 64 elements at a time as bits, marked or not: a run begins and ends
        // where the bit changes from that of the element before.
        bool inRun = false;
        int64_t first = 0;
        uint64_t before = 0;  // the last element before the block, marked or not
        for (int64_t base = 0; base < width; base += 64) {
          const uint64_t bits = MarkedBits(row + base, std::min<int64_t>(64, width - base));
          uint64_t changes = bits ^ ((bits << 1) | before);
          before = bits >> 63;
          for (; changes != 0; changes &= changes - 1) {
            const int64_t x = base + std::countr_zero(changes);
            if (!inRun) {
              first = x;
            } else {
              add(first, x);
            }
            inRun = !inRun;
          }
          // The pixels of a part stay within its word while the band's marked pixels do.
          if (marked > kMaximumRunValue - 64) {
            lane.overflow = true;
            return;
          }
        }
        if (inRun) add(first, width);
      }
      if (y == rows.first) lane.firstRowEnds.assign(lane.rowEnds.begin(), lane.rowEnds.end());
      aboveFirst = rowFirst;
    }
    lane.rowRuns.push_back(static_cast<uint32_t>(words.size()));
    lane.marked = marked;
    // The pieces, numbered in the order their runs come, while the runs are at hand: a
    // piece's first run takes kRunNode and its number.
    auto piece = [&](size_t i) {
      const uint32_t root = FindRun(words.data(), static_cast<uint32_t>(i));
      uint32_t& word = words[root];
      if (word < kRunNode) {
        lane.pieceSizes.push_back(word & kRunValue);
        word = kRunNode | static_cast<uint32_t>(lane.pieceSizes.size() - 1);
      }
      return word & kRunValue;
    };
    if (band > 0)
      for (size_t i = 0; i < lane.rowRuns[1]; ++i) lane.firstRowPieces.push_back(piece(i));
    if (band < bands_ - 1)
      for (size_t i = aboveFirst; i < words.size(); ++i) lane.lastRowPieces.push_back(piece(i));
    // A border is met by whichever of its two bands is labelled last.
    for (int64_t border = band - 1; border <= band; ++border) {
      if (border < 0 || border >= bands_ - 1) continue;
      if (bordersLabelled_[static_cast<size_t>(border)].fetch_add(1, std::memory_order_acq_rel) == 1) MeetBorder(border);
    }
  }

  // The pairs of pieces of the bands above and below a border whose runs touch across
  // it (the runs of the upper band's last row and of the lower band's first row,
  // 8-connected).
  void MeetBorder(int64_t border) {
    Lane& upper = LaneAt(border);
    const Lane& lower = LaneAt(border + 1);
    const size_t lowerRuns = lower.rowRuns[1];
    const size_t upperFirst = upper.rowRuns[upper.rowRuns.size() - 2];
    size_t below = 0;  // the first run of the lower row that may touch the next upper run
    for (size_t i = upperFirst; i < upper.runColumns.size(); ++i) {
      // Upper run over columns first .. end - 1; a lower run over a .. e - 1 touches it
      // when a <= end and e >= first.
      const uint32_t first = upper.runColumns[i];
      const uint32_t end = upper.rowEnds[i - upperFirst];
      while (below < lowerRuns && lower.firstRowEnds[below] < first) ++below;
      for (size_t k = below; k < lowerRuns && lower.runColumns[k] <= end; ++k)
        upper.borderPairs.push_back({upper.lastRowPieces[i - upperFirst], lower.firstRowPieces[k]});
    }
  }

  // The joined parts of pieces a and b made one, under the earlier piece.
  static void UniteNodes(std::vector<uint32_t>& parents, uint32_t a, uint32_t b) {
    auto find = [&](uint32_t i) {
      while (parents[i] != i) {
        parents[i] = parents[parents[i]];
        i = parents[i];
      }
      return i;
    };
    a = find(a);
    b = find(b);
    if (a != b) parents[std::max(a, b)] = std::min(a, b);
  }

  // The parts of the bands on either side of each border that touch across it (the runs
  // of the upper band's last row and of the lower band's first row, 8-connected) are
  // joined, piece by piece: the joined parts are the parts of the map that cross a
  // border. Each goes to a shared lane, which holds its pixels, and leaves the band lanes
  // of its pieces.
  // False (the walk is left to the sequential form) should the pieces outgrow their count.
  bool JoinParts(ChainingScratch* scratch) {
    // The pieces numbered band after band.
    std::array<uint32_t, kMaximumBands + 1>& base = pieceBase_;
    base[0] = 0;
    for (int64_t b = 0; b < bands_; ++b) {
      const size_t count = LaneAt(b).pieceSizes.size();
      if (count > static_cast<size_t>(kMaximumRunValue) - base[static_cast<size_t>(b)]) return false;
      base[static_cast<size_t>(b + 1)] = base[static_cast<size_t>(b)] + static_cast<uint32_t>(count);
    }
    const size_t nodes = base[static_cast<size_t>(bands_)];
    std::vector<uint32_t>& parents = scratch->nodeParents;
    std::vector<int64_t>& sizes = scratch->nodeSizes;
    std::vector<uint32_t>& bands = scratch->nodeBands;
    std::vector<uint32_t>& lanes = scratch->nodeLanes;  // at first: 1 for a piece that touches across a border
    parents.resize(nodes);
    sizes.resize(nodes);
    bands.resize(nodes);
    lanes.assign(nodes, 0);
    for (int64_t b = 0; b < bands_; ++b) {
      const std::vector<uint32_t>& own = LaneAt(b).pieceSizes;
      for (size_t k = 0; k < own.size(); ++k) {
        const size_t node = base[static_cast<size_t>(b)] + k;
        parents[node] = static_cast<uint32_t>(node);
        sizes[node] = own[k];
        bands[node] = static_cast<uint32_t>(b);
      }
    }
    for (int64_t b = 0; b + 1 < bands_; ++b) {
      for (const std::array<uint32_t, 2>& pair : LaneAt(b).borderPairs) {
        const uint32_t upper = base[static_cast<size_t>(b)] + pair[0];
        const uint32_t lower = base[static_cast<size_t>(b + 1)] + pair[1];
        lanes[upper] = 1;
        lanes[lower] = 1;
        UniteNodes(parents, upper, lower);
      }
    }
    // Each piece to the first piece of its joined part (an earlier one, whose own is
    // found already); the pixels of a part that crosses a border out of its bands' lanes
    // and into its first piece.
    for (size_t k = 0; k < nodes; ++k) {
      parents[k] = parents[parents[k]];
      if (lanes[k] == 0) continue;
      LaneAt(bands[k]).marked -= sizes[k];
      if (parents[k] != k) sizes[parents[k]] += sizes[k];
    }
    int64_t joinedPixels = 0;
    for (size_t k = 0; k < nodes; ++k)
      if (parents[k] == k && lanes[k] != 0) joinedPixels += sizes[k];
    // Each joined part goes to one shared lane, and any lane will do: the parts are
    // walked apart from each other, and the chains are stored in the order of their seeds
    // whichever lane walked them. So the parts are dealt out for shared lanes of about the
    // same size (the largest lane bounds the walks): each to its home, the lane of the
    // first border it crosses (its first piece's band), while that lane stays within a
    // share (an even one, or the largest band lane's pixels if more) or is the smallest,
    // else to the smallest lane; the large parts first, then the others in their order.
    const int64_t sharedLanes = bands_ - 1;
    std::array<int64_t, kMaximumBands> load{};
    // A shared lane no larger than the largest band's lane does not bound the walks:
    // parts stay at home up to that size.
    int64_t largestBand = 0;
    for (int64_t b = 0; b < bands_; ++b) largestBand = std::max(largestBand, LaneAt(b).marked);
    const int64_t share = std::max((joinedPixels + sharedLanes - 1) / sharedLanes, largestBand);
    int64_t smallest = 0;  // a lane of the smallest load
    std::vector<uint32_t>& dealt = scratch->partLanes;
    dealt.resize(nodes);
    auto deal = [&](size_t r) {
      int64_t g = bands[r];
      if (load[static_cast<size_t>(g)] + sizes[r] > share && load[static_cast<size_t>(smallest)] < load[static_cast<size_t>(g)])
        g = smallest;
      load[static_cast<size_t>(g)] += sizes[r];
      dealt[r] = static_cast<uint32_t>(g);
      if (g == smallest) {
        for (int64_t l = 0; l < sharedLanes; ++l)
          if (load[static_cast<size_t>(l)] < load[static_cast<size_t>(smallest)]) smallest = l;
      }
    };
    // Parts of a sixteenth of a share and more are few; the others, dealt out after them,
    // leave the lanes within a sixteenth of a share of each other.
    const int64_t large = std::max<int64_t>(share / 16, 1);
    auto joined = [&](size_t k) { return parents[k] == k && lanes[k] != 0; };
    std::vector<uint32_t>& order = scratch->largeParts;
    order.clear();
    for (size_t k = 0; k < nodes; ++k)
      if (joined(k) && sizes[k] >= large) order.push_back(static_cast<uint32_t>(k));
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b; });
    for (const uint32_t r : order) deal(r);
    for (size_t k = 0; k < nodes; ++k)
      if (joined(k) && sizes[k] < large) deal(k);
    for (int64_t g = 0; g < sharedLanes; ++g) LaneAt(bands_ + g).marked += load[static_cast<size_t>(g)];
    // Every piece to the lane of its part: its band's when the part crosses no border.
    for (size_t k = 0; k < nodes; ++k)
      lanes[k] = lanes[k] != 0 ? static_cast<uint32_t>(bands_) + dealt[parents[k]] : bands[k];
    return true;
  }

  // Each run of a band to the lane that walks its part: a part inside the band to the
  // band's, a joined one to its shared lane. A run's word names an earlier run, whose
  // lane is known by then.
  void LaneRuns(int64_t band) {
    std::vector<uint32_t>& words = LaneAt(band).runWords;
    const uint32_t* pieces = nodeLanes_ + pieceBase_[static_cast<size_t>(band)];
    for (uint32_t& word : words) {
      if (word >= kRunNode) {
        word = pieces[word & kRunValue];
      } else if (word >= kRunRoot) {
        word = static_cast<uint32_t>(band);
      } else {
        word = words[word];
      }
    }
  }

  // Where the lane of a chunk's seeds was looked for last in a band: the first element
  // of that seed's row (kNoPixel before the first), its row in the band and its run.
  struct RunCursor {
    int64_t rowStart = kNoPixel;
    size_t row = 0;
    size_t run = 0;
  };

  // The lane of the run of band `band` that holds element p, looked for from the cursor's
  // run on and left there: the seeds come row by row in column order, as the runs do, so
  // the run is most often a step or two on. The band's lane when no run of its row starts
  // at or before p (p is not marked, and its seed starts no chain).
  int64_t RunLane(int64_t band, int64_t p, RunCursor& at) {
    const Lane& lane = LaneAt(band);
    const int64_t pitch = planes_.pitch;
    // The row is divided out only when it changes.
    if (at.rowStart == kNoPixel || p < at.rowStart || p - at.rowStart >= pitch) {
      const int64_t y = p / pitch;
      at.rowStart = y * pitch;
      at.row = static_cast<size_t>(y - Rows(band).first);
      at.run = lane.rowRuns[at.row];
    }
    const size_t first = lane.rowRuns[at.row], end = lane.rowRuns[at.row + 1];
    const int64_t column = p - at.rowStart;
    const uint16_t* columns = lane.runColumns.data();
    if (first == end || column < columns[first]) return band;
    size_t k = at.run;
    if (columns[k] > column) {
      k = static_cast<size_t>(std::upper_bound(columns + first, columns + k, column) - columns) - 1;
    } else {
      for (int step = 0; k + 1 < end && columns[k + 1] <= column; ++step) {
        if (step == kRunSteps) {
          k = static_cast<size_t>(std::upper_bound(columns + k + 1, columns + end, column) - columns) - 1;
          break;
        }
        ++k;
      }
    }
    at.run = k;
    return lane.runWords[k];
  }

  // Each seed of a chunk of the seed list to the lane of its run; a lane walks its seeds
  // chunk after chunk, so in seed order.
  void SortSeeds(int64_t chunk) {
    const CountedItem mine{chunkSorted_[chunk]};
    AwaitCountedItems(laned_, bands_);
    std::vector<std::vector<uint16_t>>& lanes = (*chunkSeeds_)[static_cast<size_t>(chunk)];
    lanes.resize(lanes_->size());
    for (std::vector<uint16_t>& seeds : lanes) seeds.clear();
    const PartItemRange range = SplitItemsForPart(seeds_.size(), chunks_, chunk);
    if (range.first >= range.end) return;
    int64_t band = 0;  // of the seed sorted last
    std::array<RunCursor, kMaximumBands> at{};  // per band, where the seed sorted last was looked for
    size_t list = seeds_.ListOf(range.first);
    for (int64_t i = range.first; i < range.end; ++i) {
      // A seed outside the interior is left out: its walk would start no chain.
      const int64_t p = SeedElement<uint8_t>(seeds_.At(i, list), planes_);
      if (p == kNoPixel) continue;
      band = BandOf(p, band);
      const int64_t lane = RunLane(band, p, at[static_cast<size_t>(band)]);
      lanes[static_cast<size_t>(lane)].push_back(static_cast<uint16_t>(i - range.first));
    }
  }
  // A lane's seeds in order into its stretch of the points, chunk after chunk, each once
  // it is sorted; its parts hold at most its marked pixels, so it never runs out of room.
  void WalkLane(int64_t index, EdgePoint* points) {
    Lane& lane = LaneAt(index);
    ChainWalker<uint8_t> walker(planes_, points + lane.first, correction_class_, table_);
    auto step = [&](int64_t previous, int64_t current) { return StepFast(walker, lists_, previous, current); };
    int64_t w = 0;
    int64_t visited = 0;
    size_t list = 0;  // the lane's seeds come in order
    for (int64_t c = 0; c < chunks_; ++c) {
      AwaitCountedItems(chunkSorted_[c], 1);
      const int64_t first = SplitItemsForPart(seeds_.size(), chunks_, c).first;
      for (const uint16_t place : (*chunkSeeds_)[static_cast<size_t>(c)][static_cast<size_t>(index)]) {
        const int64_t seed = first + place;
        // A calculation past its deadline keeps none of the chains: the lane ends here.
        if (WalkShouldEnd(visited++)) return;
        const int64_t p = SeedElement<uint8_t>(seeds_.At(seed, list), planes_);
        const int64_t count = WalkSeedChain(p, planes_, lane.marked, walker, step, w);
        if (count <= 0) continue;
        lane.chains.push_back({seed, lane.first + w, count});
        std::atomic_ref<uint64_t>((*chainStarts_)[static_cast<size_t>(seed >> 6)])
            .fetch_or(uint64_t{1} << (seed & 63), std::memory_order_relaxed);
        w += count;
      }
    }
  }

  // The chains as edges in the order of their seeds. In a set without records, the
  // records are appended at once on the calling thread (in the blocks of the run before
  // when the set kept them) and the lanes fill them on the team, making a kept one fresh:
  // a chain's edge is the one after as many edges as chains started at earlier seeds,
  // counted piece by piece of the start bits (on the team when there are several pieces).
  void StoreChains(EdgeSet& set, ParallelTeam& team) {
    std::vector<uint64_t>& starts = *chainStarts_;
    std::vector<int64_t>& before = set.chaining_scratch->chainsBefore;  // within the word's piece
    before.resize(starts.size());
    const size_t pieces = (starts.size() + kStartWordsPerPiece - 1) / kStartWordsPerPiece;
    std::vector<int64_t> in_piece(pieces, 0);
    auto count = [&](int64_t piece) {
      const size_t first = static_cast<size_t>(piece) * kStartWordsPerPiece;
      const size_t end = std::min(starts.size(), first + kStartWordsPerPiece);
      int64_t started = 0;
      for (size_t i = first; i < end; ++i) {
        before[i] = started;
        started += std::popcount(starts[i]);
      }
      in_piece[static_cast<size_t>(piece)] = started;
    };
    if (pieces >= kStartPiecesForTheTeam) {
      RunClaimedItems(team, static_cast<int64_t>(pieces), count);
    } else {
      for (size_t piece = 0; piece < pieces; ++piece) count(static_cast<int64_t>(piece));
    }
    std::vector<int64_t> piece_before(pieces, 0);
    int64_t chains = 0;
    for (size_t piece = 0; piece < pieces; ++piece) {
      piece_before[piece] = chains;
      chains += in_piece[piece];
    }
    NewEdgeTable& records = set.chaining_scratch->records;
    if (!NewEdges(set, chains, records)) {
      MergeChains(set);
      return;
    }
    if (chains == 0) return;
    EdgePoint* points = GetPointBuffer(set).data();
    auto fill = [&](int64_t lane) {
      for (const Chain& chain : LaneAt(lane).chains) {
        const auto word = static_cast<size_t>(chain.seed >> 6);
        const uint64_t earlier = starts[word] & ((uint64_t{1} << (chain.seed & 63)) - 1);
        records.AdoptSlice(piece_before[word / kStartWordsPerPiece] + before[word] + std::popcount(earlier),
                           points + chain.start, chain.count);
      }
    };
    const auto lanes = static_cast<int64_t>(lanes_->size());
    // A few chains a thread take less than another run of the team.
    if (chains < kChainsPerFillingThread * (team.startedParts + 1)) {
      for (int64_t lane = 0; lane < lanes; ++lane) fill(lane);
    } else {
      RunClaimedItems(team, lanes, fill);
    }
  }

  // StoreChains into a set that holds records: the lanes' lists merged, the lane whose
  // next chain has the smallest seed giving the next edge.
  void MergeChains(EdgeSet& set) {
    struct Next {
      int64_t seed;  // of the lane's next chain
      size_t lane;
      size_t chain;  // index of that chain among the lane's
    };
    auto later = [](const Next& a, const Next& b) { return a.seed > b.seed; };
    std::array<Next, 2 * kMaximumBands> heap{};
    size_t heads = 0;
    for (size_t l = 0; l < lanes_->size(); ++l)
      if (!(*lanes_)[l].chains.empty()) heap[heads++] = {(*lanes_)[l].chains.front().seed, l, 0};
    std::make_heap(heap.begin(), heap.begin() + heads, later);
    EdgePoint* points = GetPointBuffer(set).data();
    while (heads > 0) {
      std::pop_heap(heap.begin(), heap.begin() + heads, later);
      Next& next = heap[heads - 1];
      const std::vector<Chain>& chains = (*lanes_)[next.lane].chains;
      const Chain& chain = chains[next.chain];
      NewEdgeAdoptingSlice(set, points + chain.start, chain.count);
      if (++next.chain == chains.size()) {
        --heads;
        continue;
      }
      next.seed = chains[next.chain].seed;
      std::push_heap(heap.begin(), heap.begin() + heads, later);
    }
  }

  SeedLists seeds_;
  const ChainingPlanes& planes_;
  int64_t n_;
  FastNeighbourLists lists_;
  int32_t correction_class_;
  const SubpixelCorrectionTable* table_;
  int64_t bands_ = 1;
  std::vector<Lane>* lanes_ = nullptr;  // the set's: the bands, then a shared lane per border
  std::array<int64_t, kMaximumBands + 1> bandStart_{};  // first map element of each band, then the map's end
  int64_t chunks_ = 1;
  // Runs a seed's run is looked for step by step before it is searched for; the widest
  // row whose columns the runs hold.
  static constexpr int kRunSteps = 4;
  static constexpr int64_t kWidestRow = int64_t{std::numeric_limits<uint16_t>::max()} + 1;
  // The lanes of the joined parts' pieces (the set's), and the bands whose runs have
  // their lanes.
  const uint32_t* nodeLanes_ = nullptr;
  std::array<uint32_t, kMaximumBands + 1> pieceBase_{};
  // Per border, how many of its two bands are labelled.
  std::array<std::atomic<int64_t>, kMaximumBands> bordersLabelled_{};
  std::atomic<int64_t> laned_{0};
  std::atomic<int64_t>* chunkSorted_ = nullptr;  // per chunk, 1 once sorted
  std::vector<std::vector<std::vector<uint16_t>>>* chunkSeeds_ = nullptr;  // the set's
  std::vector<uint64_t>* chainStarts_ = nullptr;                          // the set's
};

// Sets the point buffer's count to the edgel count (contents kept, new points left
// unwritten: chaining writes every point an edge takes).
void SizePointBuffer(PointBuffer& buffer, int64_t n) {
  if (n <= 0) {
    PointBuffer().swap(buffer);
    return;
  }
  buffer.resize(static_cast<size_t>(n));
}

// Whether the planes can be chained at all: both readable, at least 3 x 3, a map
// pitch that covers its width, and some edgels marked.
bool Chainable(const ChainingPlanes& planes, int64_t edgel_count) {
  return planes.map != nullptr && planes.angle != nullptr && planes.width >= 3 && planes.height >= 3 &&
         planes.pitch >= planes.width && edgel_count > 0;
}

// Whether the fast walk of these planes with that neighbourhood is the banded one (which
// falls back to the sequential walk when it cannot band them).
bool BandedRoad(const ChainingPlanes& planes, uint32_t method, uint32_t forward_neighbours) {
  return !planes.float_mode && method == kChainFast && forward_neighbours <= 1;
}

}  // namespace

int64_t ChainEdgels(SeedAddresses seeds, const ChainingPlanes& planes, int64_t edgel_count, EdgeSet& set,
                    uint32_t forward_neighbours, uint32_t method, int32_t correction_class, uint8_t single_band,
                    const SubpixelCorrectionTable* table) {
  PointBuffer& buffer = GetPointBuffer(set);
  SizePointBuffer(buffer, edgel_count);
  if (Chainable(planes, edgel_count)) {
    // The banded walk clears the border on its team; any other walk, and the sequential
    // one the banded walk leaves the map to, clears it first.
    const bool banded = BandedRoad(planes, method, forward_neighbours);
    if (planes.float_mode) {
      ClearBorder<float>(planes);
    } else if (!banded) {
      ClearBorder<uint8_t>(planes);
    }
    if (method == kChainFast) {
      // Only the two neighbourhoods have lists; any other value chains nothing.
      if (forward_neighbours <= 1) {
        const bool forward = forward_neighbours == 1;
        if (planes.float_mode) {
          ChainFast<float>(seeds, planes, edgel_count, set, forward, correction_class, table);
        } else if (!BandedFastChaining(std::span<const SeedAddresses>(&seeds, 1), planes, edgel_count, forward,
                                       correction_class, table)
                        .Run(set)) {
          ClearBorder<uint8_t>(planes);
          ChainFast<uint8_t>(seeds, planes, edgel_count, set, forward, correction_class, table);
        }
      }
    } else if (method <= kChainNearestAngle) {
      ChainEdgelsByValue(seeds, planes, edgel_count, set, method, correction_class, single_band, table);
    } else if (method <= kChainDirNearestAngle) {
      ChainEdgelsDirectional(seeds, planes, edgel_count, set, method, correction_class, single_band, table);
    }
  }
  if (forward_neighbours == 1 && method != kChainFast) {
    EdgePool& pool = GetEdgePool(set);
    EdgeIterator walker;
    InitEdgeIterator(walker, pool);
    for (bool more = FirstLiveEdge(walker); more && !IsEdgeIteratorAtEnd(walker); more = NextLiveEdge(walker)) {
      RemoveStaircaseCorners(walker.Current());
    }
    InvalidateLiveEdgeCache(walker);
  }
  return GetLiveEdgeCount(set);
}

int64_t ChainEdgelLists(std::span<const SeedAddresses> lists, const std::function<SeedAddresses()>& merge,
                        const ChainingPlanes& planes, int64_t edgel_count, EdgeSet& set, uint32_t forward_neighbours,
                        uint32_t method, int32_t correction_class, uint8_t single_band,
                        const SubpixelCorrectionTable* table) {
  // The banded walk's road of ChainEdgels, with its step before it; every other road,
  // and the banded walk's fallback, takes the merged list.
  const bool banded = Chainable(planes, edgel_count) && BandedRoad(planes, method, forward_neighbours);
  if (banded) {
    SizePointBuffer(GetPointBuffer(set), edgel_count);
    if (BandedFastChaining(lists, planes, edgel_count, forward_neighbours == 1, correction_class, table).Run(set))
      return GetLiveEdgeCount(set);
  }
  return ChainEdgels(merge(), planes, edgel_count, set, forward_neighbours, method, correction_class, single_band,
                     table);
}

void RemoveStaircaseCorners(EdgeRecord& edge) {
  EdgelArray& points = edge.pixel_edgels;
  const int64_t n = points.Count();
  if (n < 3) return;
  auto pixel = [](double v) { return TruncateToInt64(v + 0.5); };
  std::vector<EdgePoint> kept;
  kept.reserve(static_cast<size_t>(n));
  kept.push_back(points[0]);
  int64_t i = 1;
  for (; i <= n - 2; ++i) {
    const int64_t dx = WrappingSubtract(pixel(points[i + 1].x), pixel(points[i - 1].x));
    const int64_t dy = WrappingSubtract(pixel(points[i + 1].y), pixel(points[i - 1].y));
    const bool touching = dx != 2 && dx != -2 && dy != 2 && dy != -2;
    if (touching) {
      // Point i is dropped and i + 1 is kept without being a candidate.
      kept.push_back(points[i + 1]);
      ++i;
    } else {
      kept.push_back(points[i]);
    }
  }
  if (i == n - 1) kept.push_back(points[n - 1]);
  const int64_t count = static_cast<int64_t>(kept.size());
  EdgePoint* storage = points.Data();
  std::copy(kept.begin(), kept.end(), storage);
  if (points.Borrowed()) {
    points.Adopt(storage, count);
  } else {
    points.Resize(count);
  }
}
