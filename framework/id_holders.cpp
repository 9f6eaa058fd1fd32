// Releasing held identifiers through the core library.
#include "framework/id_holders.h"

// Swaps the held identifier, first freeing an owned, different predecessor through the virtual
// Release while held_id_ still names it.
void IdHolder::ReplaceHeldId(ZavId id, bool not_owned) {
  if (id != held_id_ && held_id_ != 0 && not_owned_ == 0) Release();
  held_id_ = id;
  not_owned_ = not_owned ? 1 : 0;
}

void GraphicsContextHolder::Release() { ZavGraphicsFree(held_id_); }

void BufferHolder::Release() { ZavBufferFree(held_id_); }

void TrackedBufferHolder::ReplaceHeldId(ZavId id, bool not_owned) {
  // Must precede the inquiry: releasing the old buffer zeroes tracked_value_ and would wipe the
  // new answer.
  IdHolder::ReplaceHeldId(id, not_owned);
  if (id != 0) tracked_value_ = ZavObjectInquire(id, ZAV_INQ_TRACKED_VALUE, nullptr);
}

void TrackedBufferHolder::Release() {
  ZavBufferFree(held_id_);
  tracked_value_ = 0;
}
