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
#include <limits>
#include <memory>
#include <utility>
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

// The floods of the banded walk are told apart by a 4-bit mark (0: unclaimed): at most
// 15 borders.
constexpr int64_t kMaximumBands = 16;

// A flood's pixel `from`, in its part `part`, next to a pixel `to` that another flood
// claimed first.
struct FloodMeeting {
  int64_t from;
  int64_t to;
  int64_t part;
};

struct BandedChain {
  int64_t seed;   // index of the seed that started it
  int64_t start;  // first point in the set's point buffer
  int64_t count;
};

struct BandedLane {
  int64_t marked = 0;  // marked pixels of the band's rows, then of its own parts (a shared lane: of its parts)
  int64_t first = 0;   // first of its `marked` points in the set's point buffer
  std::vector<int64_t> crossing;  // marked pixels of the band's last row touching the next band's first
  std::vector<BandedChain> chains;
  // A border's flood: the pixels it claimed in the order it reached them, part after
  // part (the end of each in the queue), how many of them lie in each band, and where it
  // met another flood's pixels. The queue holds map elements in 32 bits (half the room a
  // flood touches).
  std::vector<uint32_t> queue;
  std::vector<int64_t> partEnds;
  std::array<int64_t, kMaximumBands> claimedIn{};
  std::vector<FloodMeeting> meetings;

  // Empty for a new run; the lists keep their room.
  void Reset() {
    marked = 0;
    first = 0;
    crossing.clear();
    chains.clear();
    queue.clear();
    partEnds.clear();
    claimedIn.fill(0);
    meetings.clear();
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
  // The joining of the floods' parts: every meeting as its two pixels (the lower in the
  // high half) and its part, and per part (numbered flood after flood) its root; per root
  // its pixels, its home flood and then its shared lane, and its largest piece; the large
  // roots.
  struct Meeting {
    uint64_t pixels;
    int64_t part;
  };
  std::vector<Meeting> meetings;
  std::vector<int64_t> roots;
  std::vector<int64_t> partSizes;
  std::vector<int64_t> partHomes;
  std::vector<int64_t> largestPieces;
  std::vector<int64_t> largeParts;
  // The seeds that started a chain (bit i: seed i), the chains started before each
  // word's seeds in its piece of words, and the records the chains are stored in.
  std::vector<uint64_t> chainStarts;
  std::vector<int64_t> chainsBefore;
  std::vector<int64_t> chainsBeforePiece;
  NewEdgeTable records;
  // Per map row, whether it is ready for the floods (see OpenRow); per chunk of the
  // seed list, 1 once it is sorted into the lanes.
  WaitedCounts rowStates;
  WaitedCounts chunksSorted;
};

namespace {

// The Fast walk of an 8-bit map over bands of rows on a worker team.
//
// A walk reads and erases only the 8-connected part of the marked map that holds its
// seed, and the zeros around it. So the chains of a part depend only on that part and
// on the order of its own seeds, and separate parts can be walked at the same time, in
// any order. The parts that cross a border between two bands are found by floods, one
// per border and all at once, from the pixels that cross it: a flood claims the pixels
// it reaches in a 4-bit mark per element, one crossing part after the other, and where
// it meets a pixel another flood claimed, the two floods' parts are joined. Only the
// joined parts go to one shared lane, not the whole of both floods, so that a part
// crossing two borders does not put everything else that crosses them in one lane:
// each shared lane holds whole parts; every other part lies inside one band. The team and
// the calling thread then walk the lanes (the largest first): a band lane walks, in seed
// order, the seeds of its rows outside the shared parts, a shared lane the seeds of its
// parts, each into a stretch of the set's point buffer of its own, as long as its marked
// pixels (together at most the edgel count).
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
    // The floods keep map elements in 32 bits, and the lanes seeds in 16 within chunks of
    // kChunkSeeds seeds at most, but for the last, which holds fewer than as many more as
    // there are chunks: within 16 bits up to kChunkSeeds chunks.
    if (seeds_.size() > kChunkSeeds * kChunkSeeds) return false;
    if (h > int64_t{std::numeric_limits<uint32_t>::max()} / planes_.pitch) return false;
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

    // Each band lists the pixels that cross its lower border and opens its rows, the
    // floods run from the borders, and the bands' pixels are counted, claimed in this
    // order: the floods, the longest items, start first, and the counts fill the threads
    // the floods leave. Every row is opened before anything reads it (OpenRow): its
    // border elements cleared, its marks in room the run lent zeroed. The map is written
    // only at its border, which the sequential walk clears as well, so it is what that
    // walk starts from when the count sends the walk back. The set's own marks are all
    // clear between runs (the set keeps them), and the team clears them again whatever
    // the outcome. A flood waits only for the list of its border (the bands are claimed
    // before any flood, so the threads at them are at work), and opens the rows it
    // reaches that their band has not opened yet. Rows come open when every mark is 0
    // already and the map's border holds no mark (as detection leaves them when it
    // zeroed the lent room): the run then only lists, floods and counts.
    floods_.Take(set, planes_.pitch, planes_.width, h);
    opened_ = planes_.border_clear && floods_.Zeroed();
    MarksClearing clearing(*this, team);
    if (!opened_) rowStates_ = set.chaining_scratch->rowStates.Zeroed(h);  // every row kRowClosed
    for (std::atomic<int64_t>& listed : crossingListed_) listed.store(0, std::memory_order_relaxed);
    const int64_t floods = bands_ - 1;
    RunClaimedItems(team, bands_ + floods + bands_, [&](int64_t item) {
      if (item < bands_) {
        OpenBand(item);
      } else if (item < bands_ + floods) {
        const int64_t border = item - bands_;
        AwaitCountedItems(crossingListed_[static_cast<size_t>(border)], 1);
        Flood(border);
      } else {
        CountBand(item - bands_ - floods);
      }
    });
    int64_t marked = 0;
    for (int64_t b = 0; b < bands_; ++b) marked += LaneAt(b).marked;
    if (marked > n_) return false;
    // A band's own pixels: its marked pixels but those the floods claimed.
    for (int64_t f = 0; f < bands_ - 1; ++f)
      for (int64_t b = 0; b < bands_; ++b) LaneAt(b).marked -= LaneAt(f).claimedIn[static_cast<size_t>(b)];
    if (!JoinParts(set.chaining_scratch.get())) return false;
    int64_t first = 0;
    for (Lane& lane : *lanes_) {
      lane.first = first;
      first += lane.marked;
    }
    chunks_ = std::max(std::min<int64_t>(kChunksPerThread * (started + 1), std::max<int64_t>(seeds_.size() / 1024, 1)),
                       (seeds_.size() + kChunkSeeds - 1) / kChunkSeeds);
    chunkSeeds_->resize(static_cast<size_t>(chunks_));  // each chunk's lists emptied where it is sorted
    // One run sorts the seeds, walks the lanes and clears the marks: the threads claim
    // the items in this order. A lane walks its seeds chunk after chunk, each once it is
    // sorted, and a band's marks wait for every chunk sorted (so for chunks other threads
    // are sorting).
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
    sorted_.store(0, std::memory_order_relaxed);
    moved_.store(0, std::memory_order_relaxed);
    const int64_t moves = movesOnTeam_ ? bands_ - 1 : 0;
    chunkSorted_ = set.chaining_scratch->chunksSorted.Zeroed(chunks_);
    RunClaimedItems(team, moves + chunks_ + walks + bands_, [&](int64_t item) {
      if (item < moves) {
        const CountedItem done{moved_};
        MoveMarks(item);
        return;
      }
      item -= moves;
      if (item < chunks_) {
        SortSeeds(item);
        return;
      }
      item -= chunks_;
      if (item < walks) {
        WalkLane(order[static_cast<size_t>(item)], points);
      } else {
        AwaitCountedItems(sorted_, chunks_);
        ClearMarks(item - walks);
      }
    });
    clearing.Cleared();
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
  // Words of start bits counted in one piece (the chains of 8192 seeds).
  static constexpr size_t kStartWordsPerPiece = 128;
  // Chains a thread fills records for at least when the team fills them.
  static constexpr int64_t kChainsPerFillingThread = 64;
  // Split sizes of rows in a band at least.
  static constexpr int64_t kBandSplits = 4;
  // Bands an image of fewer rows may still get, of this many split sizes of rows at least.
  static constexpr int64_t kFewestBands = 16;
  static constexpr int64_t kThinBandSplits = 1;

  using Chain = BandedChain;
  using Lane = BandedLane;

  // Clears the flood marks on the team, each thread the words of a band's elements, when
  // the run ends without its items having cleared them (the team is still there then).
  class MarksClearing {
   public:
    MarksClearing(BandedFastChaining& chaining, ParallelTeam& team) : chaining_(chaining), team_(team) {}
    ~MarksClearing() {
      if (!cleared_) RunClaimedItems(team_, chaining_.bands_, [&](int64_t band) { chaining_.ClearMarks(band); });
    }
    MarksClearing(const MarksClearing&) = delete;
    MarksClearing& operator=(const MarksClearing&) = delete;
    void Cleared() { cleared_ = true; }

   private:
    BandedFastChaining& chaining_;
    ParallelTeam& team_;
    bool cleared_ = false;
  };

  // The flood marks of a band's elements back to 0; only the words the floods marked
  // are written.
  void ClearMarks(int64_t band) {
    floods_.Close(bandStart_[static_cast<size_t>(band)], bandStart_[static_cast<size_t>(band + 1)]);
  }

  PartItemRange Rows(int64_t band) const { return SplitItemsForPart(planes_.height, bands_, band); }
  // The band of map element p, searched from band `near`.
  int64_t BandOf(int64_t p, int64_t near) const {
    int64_t b = near;
    while (b > 0 && p < bandStart_[static_cast<size_t>(b)]) --b;
    while (b < bands_ - 1 && p >= bandStart_[static_cast<size_t>(b + 1)]) ++b;
    return b;
  }
  uint8_t* Map() const { return static_cast<uint8_t*>(planes_.map); }
  // The flood (1 .. 15) that claimed element p, 0 outside the shared parts.
  uint32_t FloodOf(int64_t p) const { return floods_.Of(p); }
  Lane& LaneAt(int64_t i) { return (*lanes_)[static_cast<size_t>(i)]; }

  // Row states of OpenRow.
  static constexpr int64_t kRowClosed = 0;
  static constexpr int64_t kRowOpening = 1;
  static constexpr int64_t kRowOpen = 2;

  // Row y made ready to be read, once, by whichever thread needs it first (the others
  // wait for that one): its border elements to 0, written only where marked (a map from
  // detection has none there), and its marks in lent room zeroed.
  void OpenRow(int64_t y) {
    if (opened_) return;
    std::atomic<int64_t>& state = rowStates_[y];
    int64_t now = state.load(std::memory_order_acquire);
    if (now == kRowOpen) return;
    if (now == kRowClosed && state.compare_exchange_strong(now, kRowOpening, std::memory_order_acquire)) {
      floods_.Open(y, y + 1);
      uint8_t* row = Map() + y * planes_.pitch;
      const int64_t width = planes_.width;
      if (y == 0 || y == planes_.height - 1) {
        for (int64_t x = 0; x < width; ++x)
          if (row[x] != 0) row[x] = 0;
      }
      if (row[0] != 0) row[0] = 0;
      if (row[width - 1] != 0) row[width - 1] = 0;
      state.store(kRowOpen, std::memory_order_release);
      return;
    }
    AwaitCountedItems(state, kRowOpen);
  }

  // The marked pixels of a band's last row touching the next band's first row (none for
  // the last band, nor when that row is the map's last, all border).
  void ListCrossing(int64_t band) {
    if (band == bands_ - 1) return;
    const int64_t y = Rows(band).end - 1;
    if (y + 1 == planes_.height - 1) return;
    OpenRow(y);
    OpenRow(y + 1);
    Lane& lane = LaneAt(band);
    const uint8_t* map = Map();
    const int64_t pitch = planes_.pitch;
    for (int64_t x = 1; x < planes_.width - 1; ++x) {
      const int64_t p = y * pitch + x;
      if (map[p] != 0 && (map[p + pitch - 1] != 0 || map[p + pitch] != 0 || map[p + pitch + 1] != 0))
        lane.crossing.push_back(p);
    }
  }

  // A band's crossing pixels listed (its flood then starts), then its rows opened.
  void OpenBand(int64_t band) {
    {
      const CountedItem listed{crossingListed_[static_cast<size_t>(band)]};
      ListCrossing(band);
    }
    if (opened_) return;
    const PartItemRange rows = Rows(band);
    const int64_t pitch = planes_.pitch;
    const bool lent = floods_.InLentRoom();
    for (int64_t y = rows.first; y < rows.end; ++y) {
      // Each row lies in pages of its own, where the processor's own fetching starts
      // afresh: the marks of the row after next are asked for while this one is opened.
      if (lent && y + 2 < rows.end)
        for (int64_t x = 0; x < planes_.width; x += 64) __builtin_prefetch(floods_.At((y + 2) * pitch + x), 1);
      OpenRow(y);
    }
  }

  // A band's marked pixels counted, row by row (each opened first, should its band's
  // item still be at work).
  void CountBand(int64_t band) {
    Lane& lane = LaneAt(band);
    const PartItemRange rows = Rows(band);
    const uint8_t* map = Map();
    const int64_t pitch = planes_.pitch;
    const int64_t width = planes_.width;
    // Counted in a local sum of bytes, which the compiler keeps in vector registers.
    int64_t marked = 0;
    for (int64_t y = rows.first; y < rows.end; ++y) {
      const uint8_t* row = map + y * pitch;
      // The row after next is asked for while this one is counted (see OpenBand).
      if (y + 2 < rows.end)
        for (int64_t x = 0; x < width; x += 64) __builtin_prefetch(row + 2 * pitch + x);
      OpenRow(y);
      int64_t x = 0;
      for (; x < width;) {
        const int64_t end = std::min(width, x + 255 * 32);
        uint8_t sums[32] = {};
        for (; x + 32 <= end; x += 32)
          for (int i = 0; i < 32; ++i) sums[i] = static_cast<uint8_t>(sums[i] + (row[x + i] != 0 ? 1 : 0));
        for (const uint8_t v : sums) marked += v;
        if (x + 32 > end) {
          for (; x < end; ++x) marked += row[x] != 0 ? 1 : 0;
        }
      }
    }
    lane.marked = marked;
  }

  // Claims element p for flood `mark`: kClaimed when it claimed it now, kHeld when it
  // held it already, else the mark of the flood that was first.
  static constexpr uint32_t kClaimed = 0;
  static constexpr uint32_t kHeld = 16;
  uint32_t Claim(int64_t p, uint32_t mark) {
    const uint32_t holder = floods_.Claim(p, mark);
    if (holder == 0) return kClaimed;
    return holder == mark ? kHeld : holder;
  }

  // The flood of a border: every pixel reached from its crossing pixels that no other
  // flood claimed first. The marked border stays clear, so every neighbour of a marked
  // pixel lies inside the map. The flood spreads breadth first, so that the pixels it
  // spreads from next lie apart and the rows around each are fetched while it works on
  // the ones before.
  void Flood(int64_t border) {
    Lane& lane = LaneAt(border);
    const auto mark = static_cast<uint32_t>(border + 1);
    const int64_t pitch = planes_.pitch;
    const uint8_t* map = Map();
    const int64_t neighbours[8] = {-pitch - 1, -pitch, -pitch + 1, -1, 1, pitch - 1, pitch, pitch + 1};
    std::vector<uint32_t>& queue = lane.queue;
    int64_t band = border;  // of the pixel claimed last
    int64_t part = 0;       // of the pixel spread from
    auto visit = [&](int64_t from, int64_t p) {
      const uint32_t holder = Claim(p, mark);
      if (holder == kHeld) return;
      if (holder != kClaimed) {
        if (from != kNoPixel) lane.meetings.push_back({from, p, part});
        return;
      }
      band = BandOf(p, band);
      ++lane.claimedIn[static_cast<size_t>(band)];
      queue.push_back(static_cast<uint32_t>(p));
      __builtin_prefetch(map + p - pitch);
      __builtin_prefetch(map + p + pitch);
      __builtin_prefetch(floods_.At(p - pitch));
      __builtin_prefetch(floods_.At(p + pitch));
    };
    // The elements of rows known to be open: at first the two rows of the border, which
    // its list opened.
    const int64_t borderRow = Rows(border).end - 1;
    int64_t openFirst = opened_ ? 0 : borderRow * pitch;
    int64_t openEnd = opened_ ? planes_.height * pitch : (borderRow + 2) * pitch;
    // One part at a time: the pixels it spreads from then lie close together.
    size_t next = 0;
    for (const int64_t start : lane.crossing) {
      visit(kNoPixel, start);
      if (next == queue.size()) continue;
      part = static_cast<int64_t>(lane.partEnds.size());
      for (; next < queue.size(); ++next) {
        const int64_t p = queue[next];
        // The rows around p are opened before they are read; a pixel claimed lies inside
        // the border, so they lie inside the map.
        if (p - pitch - 1 < openFirst || p + pitch + 1 >= openEnd) {
          const int64_t y = p / pitch;
          for (int64_t r = y - 1; r <= y + 1; ++r) OpenRow(r);
          const int64_t first = (y - 1) * pitch, end = (y + 2) * pitch;
          if (first <= openEnd && end >= openFirst) {
            openFirst = std::min(openFirst, first);
            openEnd = std::max(openEnd, end);
          } else {
            openFirst = first;
            openEnd = end;
          }
        }
        // The marked neighbours as bits, tested without a branch each: whether a
        // neighbour is marked cannot be foreseen.
        uint32_t around = 0;
        for (int k = 0; k < 8; ++k) around |= static_cast<uint32_t>(map[p + neighbours[k]] != 0) << k;
        for (; around != 0; around &= around - 1) visit(p, p + neighbours[__builtin_ctz(around)]);
      }
      lane.partEnds.push_back(static_cast<int64_t>(queue.size()));
    }
  }

  // A flood's part holds the pixels it reached from one crossing pixel without passing
  // another flood's, so the parts that met make up one 8-connected part of the map.
  // Where two floods met, each of them saw the other's pixel from its own: the two
  // meetings join their parts. Each joined part goes to one shared lane, its pixels'
  // marks rewritten to that lane's flood's, and the lane holds its pixels.
  // False (the walk is left to the sequential form) should a meeting lack its other half.
  bool JoinParts(ChainingScratch* scratch) {
    const int64_t floods = bands_ - 1;
    std::array<int64_t, kMaximumBands>& firstPart = firstPart_;
    firstPart[0] = 0;
    for (int64_t f = 0; f < floods; ++f)
      firstPart[static_cast<size_t>(f + 1)] =
          firstPart[static_cast<size_t>(f)] + static_cast<int64_t>(LaneAt(f).partEnds.size());
    const int64_t parts = firstPart[static_cast<size_t>(floods)];
    std::vector<int64_t>& root = scratch->roots;
    root.resize(static_cast<size_t>(parts));
    for (int64_t i = 0; i < parts; ++i) root[static_cast<size_t>(i)] = i;
    auto find = [&](int64_t i) {
      while (root[static_cast<size_t>(i)] != i) {
        root[static_cast<size_t>(i)] = root[static_cast<size_t>(root[static_cast<size_t>(i)])];
        i = root[static_cast<size_t>(i)];
      }
      return i;
    };
    // A map element fits in 32 bits (see Run), so the two halves of a meeting have one key.
    std::vector<ChainingScratch::Meeting>& meetings = scratch->meetings;
    meetings.clear();
    for (int64_t f = 0; f < floods; ++f)
      for (const FloodMeeting& m : LaneAt(f).meetings) {
        const auto low = static_cast<uint64_t>(std::min(m.from, m.to)),
                   high = static_cast<uint64_t>(std::max(m.from, m.to));
        meetings.push_back({low << 32 | high, firstPart[static_cast<size_t>(f)] + m.part});
      }
    std::sort(meetings.begin(), meetings.end(),
              [](const ChainingScratch::Meeting& a, const ChainingScratch::Meeting& b) { return a.pixels < b.pixels; });
    for (size_t i = 0; i < meetings.size(); i += 2) {
      if (i + 1 == meetings.size() || meetings[i].pixels != meetings[i + 1].pixels) return false;
      const int64_t x = find(meetings[i].part), y = find(meetings[i + 1].part);
      root[static_cast<size_t>(std::max(x, y))] = std::min(x, y);
    }
    // Each joined part goes to one shared lane, and any lane will do: the parts are
    // walked apart from each other, and the chains are stored in the order of their seeds
    // whichever lane walked them. So the parts are dealt out for shared lanes of about the
    // same size (the largest lane bounds the walks): each to its home, the flood that
    // claimed its largest piece, while that lane stays within a share (an even one, or
    // the largest band lane's pixels if more) or is the smallest, else to the smallest
    // lane; the large parts first, then the others in their order. A part's pixels are
    // marked afresh only where it leaves the flood that claimed them.
    std::vector<int64_t>& sizes = scratch->partSizes;
    std::vector<int64_t>& homes = scratch->partHomes;
    std::vector<int64_t>& largest = scratch->largestPieces;
    sizes.assign(static_cast<size_t>(parts), 0);
    homes.resize(static_cast<size_t>(parts));
    largest.assign(static_cast<size_t>(parts), 0);
    int64_t flooded = 0;
    for (int64_t f = 0; f < floods; ++f) {
      const Lane& flood = LaneAt(f);
      int64_t begin = 0;
      for (size_t k = 0; k < flood.partEnds.size(); ++k) {
        const int64_t i = firstPart[static_cast<size_t>(f)] + static_cast<int64_t>(k);
        const auto r = static_cast<size_t>(find(i));
        root[static_cast<size_t>(i)] = static_cast<int64_t>(r);
        const int64_t piece = flood.partEnds[k] - begin;
        sizes[r] += piece;
        if (piece > largest[r]) {
          largest[r] = piece;
          homes[r] = f;
        }
        flooded += piece;
        begin = flood.partEnds[k];
      }
    }
    std::array<int64_t, kMaximumBands> load{};
    // A shared lane no larger than the largest band's lane does not bound the walks:
    // parts stay at home up to that size.
    int64_t largestBand = 0;
    for (int64_t b = 0; b < bands_; ++b) largestBand = std::max(largestBand, LaneAt(b).marked);
    const int64_t share = std::max((flooded + floods - 1) / floods, largestBand);
    // The lanes of the roots, in `homes`.
    int64_t smallest = 0;  // a lane of the smallest load
    auto deal = [&](size_t r) {
      int64_t g = homes[r];
      if (load[static_cast<size_t>(g)] + sizes[r] > share && load[static_cast<size_t>(smallest)] < load[static_cast<size_t>(g)])
        g = smallest;
      load[static_cast<size_t>(g)] += sizes[r];
      homes[r] = g;
      if (g == smallest) {
        for (int64_t l = 0; l < floods; ++l)
          if (load[static_cast<size_t>(l)] < load[static_cast<size_t>(smallest)]) smallest = l;
      }
    };
    // Parts of a sixteenth of a share and more are few; the others, dealt out after them,
    // leave the lanes within a sixteenth of a share of each other.
    const int64_t large = std::max<int64_t>(share / 16, 1);
    std::vector<int64_t>& order = scratch->largeParts;
    order.clear();
    for (int64_t i = 0; i < parts; ++i)
      if (root[static_cast<size_t>(i)] == i && sizes[static_cast<size_t>(i)] >= large) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
      return sizes[static_cast<size_t>(a)] != sizes[static_cast<size_t>(b)]
                 ? sizes[static_cast<size_t>(a)] > sizes[static_cast<size_t>(b)]
                 : a < b;
    });
    for (const int64_t r : order) deal(static_cast<size_t>(r));
    for (int64_t i = 0; i < parts; ++i)
      if (root[static_cast<size_t>(i)] == i && sizes[static_cast<size_t>(i)] < large) deal(static_cast<size_t>(i));
    for (int64_t g = 0; g < floods; ++g) LaneAt(bands_ + g).marked += load[static_cast<size_t>(g)];
    // With a byte a mark, each flood's marks are moved on the team (a flood writes only
    // the bytes of its own pixels) before any seed is sorted; marks of 4 bits share words
    // between floods, so they are moved here.
    joinScratch_ = scratch;
    movesOnTeam_ = floods_.InLentRoom();
    if (!movesOnTeam_)
      for (int64_t f = 0; f < floods; ++f) MoveMarks(f);
    return true;
  }

  // The marks of flood f's pixels whose part went to another flood's shared lane, to
  // that flood's.
  void MoveMarks(int64_t f) {
    const std::vector<int64_t>& root = joinScratch_->roots;
    const std::vector<int64_t>& lanes = joinScratch_->partHomes;
    const Lane& flood = LaneAt(f);
    int64_t begin = 0;
    for (size_t k = 0; k < flood.partEnds.size(); ++k) {
      const int64_t i = firstPart_[static_cast<size_t>(f)] + static_cast<int64_t>(k);
      const int64_t g = lanes[static_cast<size_t>(root[static_cast<size_t>(i)])];
      const int64_t end = flood.partEnds[k];
      if (g != f) {
        for (int64_t q = begin; q < end; ++q)
          floods_.Move(flood.queue[static_cast<size_t>(q)], static_cast<uint32_t>(f + 1), static_cast<uint32_t>(g + 1));
      }
      begin = end;
    }
  }

  // Each seed of a chunk of the seed list to the band of its row, or to the shared lane
  // of its part; a lane walks its seeds chunk after chunk, so in seed order.
  void SortSeeds(int64_t chunk) {
    const CountedItem done{sorted_};
    const CountedItem mine{chunkSorted_[chunk]};
    if (movesOnTeam_) AwaitCountedItems(moved_, bands_ - 1);
    std::vector<std::vector<uint16_t>>& lanes = (*chunkSeeds_)[static_cast<size_t>(chunk)];
    lanes.resize(lanes_->size());
    for (std::vector<uint16_t>& seeds : lanes) seeds.clear();
    const PartItemRange range = SplitItemsForPart(seeds_.size(), chunks_, chunk);
    if (range.first >= range.end) return;
    int64_t band = 0;  // of the seed sorted last
    size_t list = seeds_.ListOf(range.first);
    const bool lent = floods_.InLentRoom();
    int64_t rowStart = 0;  // first element of the row of the seed sorted last, in lent room
    for (int64_t i = range.first; i < range.end; ++i) {
      // A seed outside the interior's columns is left to its lane's walk, which drops
      // it as the sequential walk does.
      const int64_t p = SeedElement<uint8_t>(seeds_.At(i, list), planes_);
      if (p == kNoPixel) continue;
      // In lent room an element past the width has no mark (its byte is another's): the
      // walk would drop its seed anyway. The seeds come row by row, so the row is
      // divided out only when it changes.
      if (lent) {
        if (p < rowStart || p - rowStart >= planes_.pitch) rowStart = p - p % planes_.pitch;
        if (p - rowStart >= planes_.width) continue;
      }
      const uint32_t flood = FloodOf(p);
      band = BandOf(p, band);
      const int64_t lane = flood != 0 ? bands_ + flood - 1 : band;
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
  // when the set kept them; the lanes' lists say how many) and the lanes fill them,
  // making a kept one fresh: a chain's edge is the one after as many edges as chains
  // started at earlier seeds, counted piece by piece of the start bits. On the team the
  // pieces are counted in the run that fills, each lane waiting for the counts, and the
  // kept records past the last edge are made fresh in that run too.
  void StoreChains(EdgeSet& set, ParallelTeam& team) {
    int64_t chains = 0;
    for (const Lane& lane : *lanes_) chains += static_cast<int64_t>(lane.chains.size());
    NewEdgeTable& records = set.chaining_scratch->records;
    if (!NewEdges(set, chains, records, true)) {
      MergeChains(set);
      return;
    }
    if (chains == 0) return;
    std::vector<uint64_t>& starts = *chainStarts_;
    std::vector<int64_t>& before = set.chaining_scratch->chainsBefore;  // within the word's piece
    before.resize(starts.size());
    const size_t pieces = (starts.size() + kStartWordsPerPiece - 1) / kStartWordsPerPiece;
    std::vector<int64_t>& piece_before = set.chaining_scratch->chainsBeforePiece;
    piece_before.assign(pieces, 0);  // the chains in the piece, then before it
    std::atomic<int64_t> counted{0};
    std::atomic<int64_t> summed{0};
    auto count = [&](int64_t piece) {
      const size_t first = static_cast<size_t>(piece) * kStartWordsPerPiece;
      const size_t end = std::min(starts.size(), first + kStartWordsPerPiece);
      int64_t started = 0;
      for (size_t i = first; i < end; ++i) {
        before[i] = started;
        started += std::popcount(starts[i]);
      }
      piece_before[static_cast<size_t>(piece)] = started;
      // The last piece counted sums them up.
      if (counted.fetch_add(1, std::memory_order_acq_rel) + 1 < static_cast<int64_t>(pieces)) return;
      const CountedItem done{summed};
      int64_t sum = 0;
      for (int64_t& in_piece : piece_before) sum += std::exchange(in_piece, sum);
    };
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
      for (size_t piece = 0; piece < pieces; ++piece) count(static_cast<int64_t>(piece));
      for (int64_t lane = 0; lane < lanes; ++lane) fill(lane);
      records.MakeTailFresh();
      return;
    }
    // The pieces are claimed before any lane, so the threads at them are at work; the
    // records past the last edge are made fresh by one item that needs no count.
    const auto counts = static_cast<int64_t>(pieces);
    RunClaimedItems(team, counts + 1 + lanes, [&](int64_t item) {
      if (item < counts) {
        count(item);
        return;
      }
      if (item == counts) {
        records.MakeTailFresh();
        return;
      }
      AwaitCountedItems(summed, 1);
      fill(item - counts - 1);
    });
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
  std::atomic<int64_t> sorted_{0};  // chunks of the seed list sorted into the lanes
  // The parts of the floods: each flood's first (numbered flood after flood), their roots
  // and lanes; whether their marks are moved on the team, and how many floods' are.
  std::array<int64_t, kMaximumBands> firstPart_{};
  const ChainingScratch* joinScratch_ = nullptr;
  bool movesOnTeam_ = false;
  std::atomic<int64_t> moved_{0};
  std::atomic<int64_t>* chunkSorted_ = nullptr;  // per chunk, 1 once sorted
  // Per border, 1 once its crossing pixels are listed; per map row, its OpenRow state
  // (none when every row came open).
  std::array<std::atomic<int64_t>, kMaximumBands> crossingListed_{};
  std::atomic<int64_t>* rowStates_ = nullptr;
  bool opened_ = false;
  std::vector<std::vector<std::vector<uint16_t>>>* chunkSeeds_ = nullptr;  // the set's
  std::vector<uint64_t>* chainStarts_ = nullptr;                          // the set's
  // The flood that claimed each map element, or 0.
  FloodMarks floods_;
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
