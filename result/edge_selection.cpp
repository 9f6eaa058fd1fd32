// Selection primitives of the edge set and the lists derived from the selection.
#include "result/edge_selection.h"

#include <algorithm>
#include <atomic>

#include "result/edge_extent.h"
#include "result/live_edge_parts.h"

namespace {

// Records fetched ahead of a walk that reads every one of them in order.
constexpr int64_t kRecordsAhead = 8;

void PrefetchRecord(const EdgeRecord& record) {
  const char* bytes = reinterpret_cast<const char*>(&record);
  for (size_t b = 0; b < sizeof(EdgeRecord); b += 64) __builtin_prefetch(bytes + b);
  __builtin_prefetch(bytes + sizeof(EdgeRecord) - 1);
}

// Applies f to the record at a live index, or to every live record (the live count is
// asked anew after each edge).
template <typename F>
void ForEdges(EdgeSet& set, int64_t edge, F f) {
  if (edge >= 0) {
    f(GetLiveEdge(set.pool, edge));
    return;
  }
  for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) {
    f(GetLiveEdge(set.pool, i));
  }
}

// The lists of BuildEdgeIndexLists in one walk of the parts: each part lists its included
// and its excluded positions from the place of its first position on, and the lists are
// then closed up in part order. Labels that ascend through the live order (as they are
// appended) are each held once, so the parts map them at once; else the label map is made
// again by one walk in order, the last position of a label winning.
int64_t BuildEdgeIndexListsInParts(EdgeSet& set, LiveEdgeParts& parts, std::vector<int64_t>& included_indices,
                                   std::vector<int64_t>& included_labels, std::vector<int64_t>& label_map,
                                   std::vector<int64_t>& excluded_indices, LiveAttributeHolding* holding) {
  struct PartCounts {
    int64_t included = 0;
    int64_t edgels = 0;
    LiveAttributeHolding holding;
    int64_t first_label = 0;
    int64_t last_label = 0;
    bool ascending = true;
  };
  const int64_t live = GetLiveEdgeCount(set);
  const auto n = static_cast<size_t>(parts.Count());
  std::vector<PartCounts> counts(n);
  label_map.assign(static_cast<size_t>(set.next_label > 0 ? set.next_label : 0), -1);
  const auto mapped = static_cast<int64_t>(label_map.size());
  included_indices.resize(static_cast<size_t>(live));
  included_labels.resize(static_cast<size_t>(live));
  excluded_indices.resize(static_cast<size_t>(live));
  parts.Run([&](int64_t p) {
    const PartItemRange range = parts.Range(p);
    PartCounts c;
    c.first_label = GetLiveEdge(set.pool, range.first).label;
    int64_t previous = c.first_label;
    auto in = static_cast<size_t>(range.first);
    auto out = static_cast<size_t>(range.first);
    for (int64_t i = range.first; i < range.end; ++i) {
      const EdgeRecord& r = GetLiveEdge(set.pool, i);
      if (i > range.first && r.label <= previous) c.ascending = false;
      if (holding != nullptr) CountAttributeHolding(r, c.holding);
      previous = r.label;
      if (r.label >= 0 && r.label < mapped)
        std::atomic_ref<int64_t>(label_map[static_cast<size_t>(r.label)]).store(i, std::memory_order_relaxed);
      if (r.included != 0) {
        c.edgels += r.EdgelCount();
        included_indices[in] = i;
        included_labels[in++] = r.label;
      } else {
        excluded_indices[out++] = i;
      }
    }
    c.included = static_cast<int64_t>(in) - range.first;
    c.last_label = previous;
    counts[static_cast<size_t>(p)] = c;
  });
  int64_t included_total = 0;
  int64_t edgel_total = 0;
  bool ascending = true;
  for (size_t p = 0; p < n; ++p) {
    const PartItemRange range = parts.Range(static_cast<int64_t>(p));
    const int64_t excluded = (range.end - range.first) - counts[p].included;
    const auto move = [&](std::vector<int64_t>& list, int64_t from, int64_t count, int64_t to) {
      std::copy(list.begin() + from, list.begin() + from + count, list.begin() + to);
    };
    move(included_indices, range.first, counts[p].included, included_total);
    move(included_labels, range.first, counts[p].included, included_total);
    move(excluded_indices, range.first, excluded, range.first - included_total);
    included_total += counts[p].included;
    edgel_total += counts[p].edgels;
    if (holding != nullptr) {
      holding->angles += counts[p].holding.angles;
      holding->magnitudes += counts[p].holding.magnitudes;
    }
    ascending = ascending && counts[p].ascending && (p == 0 || counts[p].first_label > counts[p - 1].last_label);
  }
  included_indices.resize(static_cast<size_t>(included_total));
  included_labels.resize(static_cast<size_t>(included_total));
  excluded_indices.resize(static_cast<size_t>(live - included_total));
  if (!ascending)
    for (int64_t i = 0; i < live; ++i) {
      const int64_t label = GetLiveEdge(set.pool, i).label;
      if (label >= 0 && label < mapped) label_map[static_cast<size_t>(label)] = i;
    }
  return edgel_total;
}

}  // namespace

void IncludeEdges(EdgeSet& set, int64_t edge) {
  ForEdges(set, edge, [&set](EdgeRecord& r) {
    if (r.included == 0) {
      ++set.included_count;
    }
    r.included = 1;
  });
}

void ExcludeEdges(EdgeSet& set, int64_t edge) {
  ForEdges(set, edge, [&set](EdgeRecord& r) {
    if (r.included != 0) {
      --set.included_count;
    }
    r.included = 0;
  });
}

void InvertSelection(EdgeSet& set, int64_t edge) {
  ForEdges(set, edge, [&set](EdgeRecord& r) {
    set.included_count += (r.included != 0) ? -1 : 1;
    r.included = (r.included != 0) ? 0 : 1;
  });
}

void SaveSelection(EdgeSet& set, int64_t edge) {
  ForEdges(set, edge, [](EdgeRecord& r) { r.saved = r.included; });
}

void RestoreSelection(EdgeSet& set, int64_t edge) {
  ForEdges(set, edge, [&set](EdgeRecord& r) {
    if (r.saved != 0 && r.included == 0) {
      ++set.included_count;
    } else if (r.saved == 0 && r.included != 0) {
      --set.included_count;
    }
    r.included = r.saved != 0 ? 1 : 0;
  });
}

void DeleteEdge(EdgeSet& set, int64_t live_index) {
  if (DeleteLiveEdge(set.pool, live_index)) {
    --set.included_count;
  }
}

void DeleteEdges(EdgeSet& set, const std::vector<int64_t>& live_indices) {
  set.included_count -= DeleteLiveEdges(set.pool, live_indices);
}

void SelectEdgelView(EdgeSet& set, uint32_t world) {
  if (set.view == world) {
    return;
  }
  LiveEdgeParts parts(set);
  parts.Run([&](int64_t p) {
    const PartItemRange range = parts.Range(p);
    for (int64_t i = range.first; i < range.end; ++i) {
      EdgeRecord& r = GetLiveEdge(set.pool, i);
      // Most records show their pixel edgels in both views: they are only read.
      EdgelArray* view = (world == kEdgelViewWorld) ? r.world_edgels : &r.pixel_edgels;
      if (r.current_view != view) r.current_view = view;
    }
  });
  set.view = world;
}

int64_t BuildEdgeIndexLists(EdgeSet& set, std::vector<int64_t>& included_indices,
                            std::vector<int64_t>& included_labels, std::vector<int64_t>& label_map,
                            std::vector<int64_t>& excluded_indices, LiveAttributeHolding* holding) {
  if (holding != nullptr) *holding = {};
  LiveEdgeParts parts(set);
  if (parts.Count() > 1) return BuildEdgeIndexListsInParts(set, parts, included_indices, included_labels, label_map,
                                                           excluded_indices, holding);
  int64_t included_edgels = 0;
  const int64_t live = GetLiveEdgeCount(set);
  label_map.assign(static_cast<size_t>(set.next_label > 0 ? set.next_label : 0), -1);
  // Most records are included: both included lists take room for every record and are
  // cut back to what they hold, written through plain pointers.
  included_indices.resize(static_cast<size_t>(live));
  included_labels.resize(static_cast<size_t>(live));
  excluded_indices.clear();
  excluded_indices.reserve(static_cast<size_t>(std::max<int64_t>(live - set.included_count, 0)));
  int64_t* const map = label_map.data();
  const auto mapped = static_cast<int64_t>(label_map.size());
  int64_t* const indices = included_indices.data();
  int64_t* const labels = included_labels.data();
  size_t in = 0;
  for (int64_t i = 0; i < live; ++i) {
    // The records were last written on other threads: those a few ahead are fetched
    // while this one is read.
    if (i + kRecordsAhead < live) PrefetchRecord(GetLiveEdge(set.pool, i + kRecordsAhead));
    const EdgeRecord& r = GetLiveEdge(set.pool, i);
    if (r.label >= 0 && r.label < mapped) map[r.label] = i;
    if (holding != nullptr) CountAttributeHolding(r, *holding);
    if (r.included != 0) {
      indices[in] = i;
      labels[in++] = r.label;
      included_edgels += r.EdgelCount();
    } else {
      excluded_indices.push_back(i);
    }
  }
  included_indices.resize(in);
  included_labels.resize(in);
  return included_edgels;
}

void ListIncludedEdgeIndices(EdgeSet& set, std::vector<int64_t>& list) {
  list.clear();
  list.reserve(static_cast<size_t>(set.included_count));
  const int64_t live = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < live; ++i) {
    if (GetLiveEdge(set.pool, i).included != 0) {
      list.push_back(i);
    }
  }
}

int64_t CountApproximationVertices(const EdgeRecord& record) {
  // An edge without an approximation has no vertex.
  if (!record.approximation) {
    return 0;
  }
  const int64_t s = record.approximation->SegmentCount();
  double closed = 0.0;
  IsClosedContour(record, closed);
  return (closed != 0.0 || s == 0) ? s : s + 1;
}

int64_t CountEdgeApproximationVertices(EdgeSet& set, int64_t edge) {
  if (edge >= 0) {
    return CountApproximationVertices(GetLiveEdge(set.pool, edge));
  }
  int64_t total = 0;
  EdgeIterator it;
  InitEdgeIterator(it, set.pool);
  for (bool more = FirstLiveEdge(it); more; more = NextLiveEdge(it)) {
    if (it.Current().included != 0) {
      total += CountApproximationVertices(it.Current());
    }
  }
  return total;
}
