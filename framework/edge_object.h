// The common base of the edge extractor context and the edge extractor result:
// the calculation time-out, its deadline and the sticky timed-out flag.
#ifndef ZEDGE_CONTEXT_EDGE_OBJECT_H
#define ZEDGE_CONTEXT_EDGE_OBJECT_H

#include <cstdint>
#include <mutex>

#include "framework/heap_memory.h"

// Statuses of a settings exchange.
enum ExchangeStatus : int {
  kExchangeDone = 0,          // done; in set mode nothing changed
  kExchangeChanged = 1,       // set and changed
  kExchangeNotSupported = 2,  // type not supported
  kExchangeBadValue = 3,      // value not accepted
  kExchangeReadOnly = 5,      // read-only type in a set
  kExchangeWriteOnly = 6,     // write-only type in a get
  kExchangeNotAllowed = 7,    // crest-only control on a contour context, or a mode no control knows
};

// Access modes of a settings exchange.
enum ExchangeMode : int64_t {
  kModeSupported = 1,
  kModeCheck = 3,
  kModeDefault = 16,
  kModeGet = 64,
  kModeSet = 128,
};

// Contexts and results come from the module's heap, whose exhaustion ends the process
// with the fatal memory stop instead of a failure half-way through construction.
class EdgeObject : public FrameworkAllocated {
 public:
  EdgeObject() = default;
  EdgeObject(const EdgeObject&) = delete;
  EdgeObject& operator=(const EdgeObject&) = delete;
  virtual ~EdgeObject() = default;

  // The settings exchange: request type, address of the value (its width given by the
  // request's bits 36 to 39), access mode. The base form supports no type.
  virtual int Exchange(uint64_t request_type, void* value, int64_t mode) {
    (void)request_type;
    (void)value;
    (void)mode;
    return kExchangeNotSupported;
  }

  // Calls of the exported interface on one object run one at a time; a free waits until
  // every call that looked the object up has returned (the count is kept by the API
  // layer under its own lock).
  std::recursive_mutex call_lock;
  int64_t calls_in_progress = 0;

  double timeout = -1.0;   // milliseconds; -9999.0 (Disable) means none
  double deadline = 0.0;   // seconds on the core library's timer
  bool timed_out = false;  // sticky until the next calculation clears it
};

// The deadline test made between the stages of a calculation. Once the deadline has
// passed the flag stays set and every later test answers true without reading the timer.
bool CheckCalculationTimeout(EdgeObject& object);

#endif
