// Edgel arrays with borrowed storage, and the parts of an edge record it owns.
#include "result/edge_record.h"

#include <algorithm>

void EdgelArray::MakeOwned() {
  if (borrowed_ == 0) {
    return;
  }
  // Reads through data_, so the copy must come before data_ is redirected.
  owned_.assign(data_, data_ + count_);
  data_ = owned_.data();
  borrowed_ = 0;
}

void EdgelArray::Resize(int64_t n, bool keep) {
  if (n < 0) {
    n = 0;
  }
  MakeOwned();
  // Emptying first makes resize zero every point: 5 points resized to 3 become three (0, 0)
  // points.
  if (!keep) {
    owned_.clear();
  }
  owned_.resize(static_cast<size_t>(n));
  data_ = owned_.data();
  count_ = n;
}

void EdgelArray::Assign(const EdgePoint* points, int64_t n) {
  // The copy is complete before owned_ changes, so the source may lie in this array's own storage.
  std::vector<EdgePoint> copy(points, points + std::max<int64_t>(n, 0));
  owned_.swap(copy);
  borrowed_ = 0;
  data_ = owned_.data();
  count_ = static_cast<int64_t>(owned_.size());
}

void EdgelArray::Append(EdgePoint point) {
  MakeOwned();
  owned_.push_back(point);
  // push_back may reallocate, which leaves pointers taken from Data() earlier dangling.
  data_ = owned_.data();
  count_ = static_cast<int64_t>(owned_.size());
}

void EdgelArray::Erase(int64_t first, int64_t last) {
  first = std::clamp<int64_t>(first, 0, count_);
  // A reversed range becomes empty: with 5 points, (4, 2) turns into [4, 4) and removes nothing.
  last = std::clamp<int64_t>(last, first, count_);
  MakeOwned();
  owned_.erase(owned_.begin() + first, owned_.begin() + last);
  data_ = owned_.data();
  count_ = static_cast<int64_t>(owned_.size());
}

void EdgelArray::Adopt(EdgePoint* points, int64_t n) {
  owned_.clear();
  owned_.shrink_to_fit();
  data_ = points;
  count_ = n;
  borrowed_ = 1;
}

void EdgelArray::Clear() {
  owned_.clear();
  owned_.shrink_to_fit();
  data_ = nullptr;
  count_ = 0;
  borrowed_ = 0;
}

EdgelArray& EdgeRecord::MakeWorldEdgels() {
  // A repeated call returns the same array, earlier edgels included.
  if (!own_world_edgels_) {
    own_world_edgels_ = std::make_unique<EdgelArray>();
  }
  world_edgels = own_world_edgels_.get();
  return *own_world_edgels_;
}

void EdgeRecord::DropWorldEdgels() {
  // The view must leave the owned array before reset destroys it, or it would dangle.
  if (current_view == own_world_edgels_.get()) {
    current_view = &pixel_edgels;
  }
  world_edgels = &pixel_edgels;
  own_world_edgels_.reset();
}

EdgeAttributes& EdgeRecord::EnsureAttributes() {
  if (!attributes) {
    attributes = std::make_unique<EdgeAttributes>();
  }
  return *attributes;
}
