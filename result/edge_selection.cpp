// Selection primitives of the edge set and the lists derived from the selection.
#include "result/edge_selection.h"

#include "result/edge_extent.h"

namespace {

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
  const int64_t live = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < live; ++i) {
    EdgeRecord& r = GetLiveEdge(set.pool, i);
    // Most records show their pixel edgels in both views: they are only read.
    EdgelArray* view = (world == kEdgelViewWorld) ? r.world_edgels : &r.pixel_edgels;
    if (r.current_view != view) r.current_view = view;
  }
  set.view = world;
}

int64_t BuildEdgeIndexLists(EdgeSet& set, std::vector<int64_t>& included_indices,
                            std::vector<int64_t>& included_labels, std::vector<int64_t>& label_map,
                            std::vector<int64_t>& excluded_indices) {
  int64_t included_edgels = 0;
  const int64_t live = GetLiveEdgeCount(set);
  included_indices.clear();
  included_labels.clear();
  excluded_indices.clear();
  included_indices.reserve(static_cast<size_t>(set.included_count));
  included_labels.reserve(static_cast<size_t>(set.included_count));
  excluded_indices.reserve(static_cast<size_t>(live - set.included_count));
  label_map.assign(static_cast<size_t>(set.next_label > 0 ? set.next_label : 0), -1);
  for (int64_t i = 0; i < live; ++i) {
    const EdgeRecord& r = GetLiveEdge(set.pool, i);
    if (r.label >= 0 && r.label < static_cast<int64_t>(label_map.size())) {
      label_map[static_cast<size_t>(r.label)] = i;
    }
    if (r.included != 0) {
      included_indices.push_back(i);
      included_labels.push_back(r.label);
      included_edgels += r.EdgelCount();
    } else {
      excluded_indices.push_back(i);
    }
  }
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
