// Split-and-merge approximation of one chain. Segments live in a node table during the
// run: the result list names the segments of the approximation in chain order, every
// other node is on the work list (segments waiting to be split, split parents, merge
// candidates, segments merged away) until the run ends. A split parent spans exactly its
// two parts, so it is kept as their merge candidate; candidates stay between merge passes
// and only those around the last merge are made anew.
#include "chains/split_and_merge.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "result/edge_extent.h"
#include "result/edge_record.h"

namespace {

constexpr int32_t kNoLink = -1;

int64_t NextIndex(int64_t i, int64_t n) { return i + 1 >= n ? 0 : i + 1; }
int64_t PreviousIndex(int64_t i, int64_t n) { return i <= 0 ? n - 1 : i - 1; }

struct Node {
  ApproximationSegment segment;
  std::array<int32_t, 3> links{kNoLink, kNoLink, kNoLink};  // merge candidates shared with neighbours
};

class SplitMergeRun {
 public:
  SplitMergeRun(const EdgelArray& points, int64_t units, double squared_tolerance, bool closed)
      : points_(points), n_(points.Count()), units_(units), squared_tolerance_(squared_tolerance), closed_(closed) {}

  void Run() {
    if (closed_) {
      StartClosedChain();
    } else {
      const int32_t a = NewNode(0, n_ - 1, 0, n_ - 1);
      EvaluateSegment(Seg(a).segment);
      Decide(a);
    }
    Merge();
  }

  // The result segments in chain order.
  std::vector<ApproximationSegment> TakeSegments() {
    std::vector<ApproximationSegment> segments;
    segments.reserve(result_.size());
    for (int32_t i : result_) segments.push_back(Seg(i).segment);
    return segments;
  }

 private:
  Node& Seg(int32_t i) { return nodes_[static_cast<size_t>(i)]; }

  int32_t NewNode(int64_t fit_start, int64_t fit_end, int64_t vertex_start, int64_t vertex_end) {
    Node node;
    node.segment.points = &points_;
    node.segment.units = units_;
    node.segment.fit_start = fit_start;
    node.segment.fit_end = fit_end;
    node.segment.vertex_start = vertex_start;
    node.segment.vertex_end = vertex_end;
    ResetSegmentFit(node.segment);
    nodes_.push_back(node);
    return static_cast<int32_t>(nodes_.size() - 1);
  }

  // The first free slot takes the link; with all three taken the third is overwritten.
  static void AddLink(Node& node, int32_t item) {
    for (int32_t& slot : node.links) {
      if (slot == kNoLink) {
        slot = item;
        return;
      }
    }
    node.links[2] = item;
  }

  static void RemoveLink(Node& node, int32_t item) {
    for (int32_t& slot : node.links)
      if (slot == item) slot = kNoLink;
  }

  // The first link of s, in slot order, that t holds too.
  int32_t FindSharedCandidate(int32_t s, int32_t t) {
    for (int32_t link : Seg(s).links) {
      if (link == kNoLink) continue;
      for (int32_t other : Seg(t).links)
        if (other == link) return link;
    }
    return kNoLink;
  }

  // A candidate for merging s with its successor t: the union of their ranges, unnarrowed.
  int32_t CreateMergeCandidate(int32_t s, int32_t t) {
    const int32_t c = NewNode(Seg(s).segment.fit_start, Seg(t).segment.fit_end, Seg(s).segment.vertex_start,
                              Seg(t).segment.vertex_end);
    EvaluateSegment(Seg(c).segment);
    AddLink(Seg(s), c);
    AddLink(Seg(t), c);
    return c;
  }

  // The chain is cut at the edgel farthest from the centroid and the edgel farthest from
  // that one; the two halves are narrowed by an edgel at each end when long enough.
  void StartClosedChain() {
    double cx = 0.0, cy = 0.0;
    for (const EdgePoint& p : points_) {
      cx += p.x;
      cy += p.y;
    }
    cx /= static_cast<double>(n_);
    cy /= static_cast<double>(n_);
    const int64_t i1 = FarthestFrom(cx, cy);
    const int64_t i2 = FarthestFrom(points_[i1].x, points_[i1].y);
    const int32_t a = NewNode(i1, i2, i1, i2);
    const int32_t b = NewNode(i2, i1, i2, i1);
    if (n_ > 5) {
      for (int32_t s : {a, b}) {
        ApproximationSegment& seg = Seg(s).segment;
        if (seg.fit_count < 4) continue;
        seg.fit_start = NextIndex(seg.fit_start, n_);
        seg.fit_end = PreviousIndex(seg.fit_end, n_);
      }
    }
    EvaluateSegment(Seg(a).segment);
    EvaluateSegment(Seg(b).segment);
    Decide(a);
    Decide(b);
  }

  // The lowest index of the edgels at the largest squared distance from (x, y).
  int64_t FarthestFrom(double x, double y) const {
    int64_t best = 0;
    double farthest = -1.0;
    for (int64_t i = 0; i < n_; ++i) {
      const double dx = points_[i].x - x;
      const double dy = points_[i].y - y;
      const double d2 = dx * dx + dy * dy;
      if (d2 > farthest) {
        farthest = d2;
        best = i;
      }
    }
    return best;
  }

  // A segment long enough to be tested goes to the work list and is split until its
  // pieces fit; a short one joins the result as it is. The pieces are handled left part
  // first and to completion, so the result comes out in chain order; an explicit stack
  // keeps long chains from exhausting the call stack.
  void Decide(int32_t first) {
    struct Step {
      bool split;  // false: decide where the segment goes
      int32_t node;
    };
    std::vector<Step> pending{{false, first}};
    while (!pending.empty()) {
      const Step step = pending.back();
      pending.pop_back();
      const int32_t x = step.node;
      if (!step.split) {
        if (Seg(x).segment.fit_count > 3) {
          pending.push_back({true, x});  // x is on the work list
        } else {
          result_.push_back(x);
        }
        continue;
      }
      if (Seg(x).segment.mean_squared_distance < squared_tolerance_) {
        result_.push_back(x);  // off the work list, into the result
        continue;
      }
      const ApproximationSegment parent = Seg(x).segment;
      const int32_t left = NewNode(parent.fit_start, parent.split_index, parent.vertex_start, parent.split_index);
      {
        ApproximationSegment& l = Seg(left).segment;
        if (l.fit_count >= 3) l.fit_end = PreviousIndex(l.fit_end, n_);
        EvaluateSegment(l);
        AddLink(Seg(left), x);
      }
      const int32_t right = NewNode(parent.split_index, parent.fit_end, parent.split_index, parent.vertex_end);
      {
        ApproximationSegment& r = Seg(right).segment;
        if (r.fit_count >= 3) r.fit_start = NextIndex(r.fit_start, n_);
        EvaluateSegment(r);
        AddLink(Seg(right), x);
      }
      pending.push_back({false, right});
      pending.push_back({false, left});
    }
  }

  bool Eligible(int32_t s, int32_t t, int32_t c) {
    const ApproximationSegment& cs = Seg(c).segment;
    const ApproximationSegment& ss = Seg(s).segment;
    const ApproximationSegment& ts = Seg(t).segment;
    if (cs.relative_error <= ss.relative_error && cs.relative_error <= ts.relative_error) return true;
    return cs.mean_squared_distance <= squared_tolerance_ + ss.mean_squared_distance &&
           cs.mean_squared_distance <= squared_tolerance_ + ts.mean_squared_distance;
  }

  void Merge() {
    if (closed_ && result_.size() <= 2) return;
    for (size_t i = 0; i + 1 < result_.size(); ++i)
      if (FindSharedCandidate(result_[i], result_[i + 1]) == kNoLink) CreateMergeCandidate(result_[i], result_[i + 1]);
    if (closed_ && result_.size() > 2 && FindSharedCandidate(result_.back(), result_.front()) == kNoLink)
      CreateMergeCandidate(result_.back(), result_.front());

    for (;;) {
      const size_t k = result_.size();
      if (k < (closed_ ? 3u : 2u)) return;
      size_t chosen = k;
      int32_t chosen_candidate = kNoLink;
      const size_t pairs = closed_ ? k : k - 1;
      for (size_t i = 0; i < pairs; ++i) {
        const int32_t s = result_[i];
        const int32_t t = result_[(i + 1) % k];
        const int32_t c = FindSharedCandidate(s, t);
        if (c == kNoLink || !Eligible(s, t, c)) continue;
        if (chosen_candidate == kNoLink ||
            Seg(c).segment.relative_error < Seg(chosen_candidate).segment.relative_error) {
          chosen = i;
          chosen_candidate = c;
        }
      }
      if (chosen_candidate == kNoLink) return;
      MergeAdjacentSegments(chosen, chosen_candidate);
    }
  }

  // Merges the result segment at position i with its (cyclic) successor through their
  // shared candidate c, which takes the first one's place.
  void MergeAdjacentSegments(size_t i, int32_t c) {
    const size_t k = result_.size();
    const size_t j = (i + 1) % k;
    const int32_t s = result_[i];
    const int32_t t = result_[j];
    if (k > 2) {
      // The candidates of the outer neighbours with s and t can no longer be merged.
      const int32_t p = result_[(i + k - 1) % k];
      const int32_t q = result_[(j + 1) % k];
      const int32_t ps = FindSharedCandidate(p, s);
      if (ps != kNoLink) RemoveLink(Seg(p), ps);
      const int32_t tq = FindSharedCandidate(t, q);
      if (tq != kNoLink) RemoveLink(Seg(q), tq);
    }
    result_[i] = c;
    result_.erase(result_.begin() + static_cast<std::ptrdiff_t>(j));
    const size_t remaining = result_.size();
    const size_t at = j < i ? i - 1 : i;  // where c stands now
    if (remaining > 2) {
      const bool has_previous = closed_ || at > 0;
      const bool has_next = closed_ || at + 1 < remaining;
      if (has_previous) {
        const int32_t previous = result_[(at + remaining - 1) % remaining];
        if (FindSharedCandidate(previous, c) == kNoLink) CreateMergeCandidate(previous, c);
      }
      if (has_next) {
        const int32_t next = result_[(at + 1) % remaining];
        if (FindSharedCandidate(c, next) == kNoLink) CreateMergeCandidate(c, next);
      }
    } else if (remaining == 2) {
      CreateMergeCandidate(result_.front(), result_.back());
    }
  }

  const EdgelArray& points_;
  const int64_t n_;
  const int64_t units_;
  const double squared_tolerance_;
  const bool closed_;
  std::vector<Node> nodes_;      // every segment of the run; the work list is every node not in result_
  std::vector<int32_t> result_;  // the approximation's segments in chain order
};

}  // namespace

void EvaluateSegment(ApproximationSegment& segment) {
  const int64_t s = segment.fit_start;
  const int64_t e = segment.fit_end;
  if (s == e) {
    segment.fit_count = 0;
    segment.vertex_count = 0;
    segment.split_index = s;
    segment.max_squared_distance = kNoFitError;
    segment.mean_squared_distance = kNoFitError;
    segment.relative_error = kNoFitError;
    return;
  }
  const EdgelArray& p = *segment.points;
  const int64_t n = p.Count();
  const EdgePoint ps = p[s];
  const EdgePoint pe = p[e];
  const double dx = pe.x - ps.x;
  const double dy = pe.y - ps.y;
  const double l2 = dx * dx + dy * dy;
  segment.chord_length = std::sqrt(l2);
  double a = ps.y - pe.y;
  double b = pe.x - ps.x;
  double c = a * ps.x + b * ps.y;
  const double norm = std::sqrt(a * a + b * b);
  if (norm != 0.0) {
    a /= norm;
    b /= norm;
    c /= norm;
  }
  segment.line_a = a;
  segment.line_b = b;
  segment.line_c = c;

  double max_d2 = 0.0;
  double sum = 0.0;
  int64_t split = NextIndex(s, n);
  auto measure = [&](int64_t i) {
    const EdgePoint q = p[i];
    double t = l2 == 0.0 ? 0.0 : ((q.x - ps.x) * dx + (q.y - ps.y) * dy) / l2;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double ex = q.x - (ps.x + t * dx);
    const double ey = q.y - (ps.y + t * dy);
    const double d2 = ex * ex + ey * ey;
    if (d2 > max_d2) {
      max_d2 = d2;
      split = i;
    }
    sum += d2;
  };
  // Every second edgel strictly inside the range; across the end of a closed chain the
  // second run starts again at 0.
  const int64_t first = NextIndex(s, n);
  if (first <= e) {
    for (int64_t i = first; i < e; i += 2) measure(i);
  } else {
    for (int64_t i = s + 1; i < n; i += 2) measure(i);
    for (int64_t i = 0; i < e; i += 2) measure(i);
  }
  segment.split_index = split;
  segment.max_squared_distance = max_d2;
  segment.mean_squared_distance = segment.fit_count > 2 ? sum / static_cast<double>(segment.fit_count - 2) : sum;
  segment.relative_error = l2 == 0.0 ? 0.0 : max_d2 / l2;
}

bool ApproximateChain(ChainApproximation& approximation, const EdgeRecord& edge) {
  approximation.segments.clear();
  const EdgelArray& view = *edge.current_view;
  if (view.Count() < 2) return false;
  double closed = 0.0;
  IsClosedContour(edge, closed);
  SplitMergeRun run(view, SegmentUnits(edge), approximation.squared_tolerance, closed == 1.0);
  run.Run();
  approximation.segments = run.TakeSegments();
  return true;
}

int64_t ApproximateEdge(EdgeRecord& edge, double tolerance) {
  edge.approximation = std::make_unique<ChainApproximation>();
  edge.approximation->squared_tolerance = tolerance * tolerance;
  ApproximateChain(*edge.approximation, edge);
  return edge.approximation->SegmentCount();
}
