// Holders of one core-library identifier (a graphics context or an image buffer): they
// own or borrow it and release an owned one through the core library when it is
// replaced or the holder is destroyed. A holder belongs to one thread.
#ifndef ZEDGE_FRAMEWORK_ID_HOLDERS_H
#define ZEDGE_FRAMEWORK_ID_HOLDERS_H

#include <cstdint>

#include "framework/heap_memory.h"
#include "platform/core/zav_core.h"

class IdHolder : public FrameworkAllocated {
 public:
  IdHolder() = default;
  IdHolder(const IdHolder&) = delete;
  IdHolder& operator=(const IdHolder&) = delete;
  virtual ~IdHolder() = default;

  // Holds id from now on; not_owned marks a borrowed identifier that is never
  // released. An owned identifier held before is released first, unless it is id.
  virtual void ReplaceHeldId(ZavId id, bool not_owned);
  // Releases an owned identifier and leaves the holder empty.
  void ResetIdHolder() { ReplaceHeldId(0, true); }

  ZavId HeldId() const { return held_id_; }
  bool NotOwned() const { return not_owned_ != 0; }

 protected:
  virtual void Release() = 0;

  ZavId held_id_ = 0;
  int32_t not_owned_ = 0;
};

class GraphicsContextHolder : public IdHolder {
 public:
  GraphicsContextHolder() = default;
  GraphicsContextHolder(ZavId id, bool not_owned) { ReplaceHeldId(id, not_owned); }
  ~GraphicsContextHolder() override { ResetIdHolder(); }

 protected:
  void Release() override;  // the core library's graphics-context free
};

class BufferHolder : public IdHolder {
 public:
  BufferHolder() = default;
  BufferHolder(ZavId id, bool not_owned) { ReplaceHeldId(id, not_owned); }
  ~BufferHolder() override { BufferHolder::ReplaceHeldId(0, true); }

 protected:
  void Release() override;  // the core library's buffer free
};

// A buffer holder that also keeps the held buffer's answer to the core library's
// object inquiry 5280 (the tracked value), cleared when the buffer is released.
class TrackedBufferHolder : public BufferHolder {
 public:
  TrackedBufferHolder() = default;
  TrackedBufferHolder(ZavId id, bool not_owned) { TrackedBufferHolder::ReplaceHeldId(id, not_owned); }
  ~TrackedBufferHolder() override { TrackedBufferHolder::ReplaceHeldId(0, true); }

  void ReplaceHeldId(ZavId id, bool not_owned) override;  // the tracked form
  int64_t TrackedValue() const { return tracked_value_; }

 protected:
  void Release() override;

 private:
  int64_t tracked_value_ = 0;
};

#endif
