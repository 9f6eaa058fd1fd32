// The context's platform calls, on the core-library and image-processing stand-ins.
#include "framework/context_platform.h"

#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"

namespace context_platform {

namespace {
// Turns the plain 64-bit identifiers its callers hold into the core library's identifier type and
// back, so that the header needs none of the library's own types. The wrappers are thin: they
// convert, make one library call and hand back its answer. The timer and the inquiries read into a
// local that starts at zero, so zero is the answer when the library writes nothing.
ZavId Id(uint64_t id) { return static_cast<ZavId>(id); }
uint64_t Unsigned(ZavId id) { return static_cast<uint64_t>(id); }
}  // namespace

double ReadTimer() {
  double seconds = 0.0;
  ZavTimer(Z_DEFAULT, ZAV_TIMER_READ, &seconds);
  return seconds;
}

void SetObjectType(uint64_t identifier, int64_t type_code) {
  // A restore can turn a contour context into a crest context: the identifier must then
  // answer the new object type to every later lookup.
  const auto id = static_cast<ZavId>(identifier);
  ZavObjectControl(id, 29, type_code, id);
}

int64_t InquireSystem(uint64_t system, int64_t item) {
  int64_t answer = 0;
  ZavSystemInquire(Id(system), item, &answer);
  return answer;
}

uint64_t Allocate2d(uint64_t system, int64_t width, int64_t height, int64_t type, int64_t attribute) {
  return Unsigned(ZavBufferAlloc2d(Id(system), width, height, type, attribute, nullptr));
}

uint64_t AllocateBands(uint64_t system, int64_t bands, int64_t width, int64_t height, int64_t type, int64_t attribute) {
  return Unsigned(ZavBufferAllocColor(Id(system), bands, width, height, type, attribute, nullptr));
}

uint64_t CreateOnMemory(uint64_t system, int64_t width, int64_t height, int64_t type, int64_t attribute,
                        int64_t pitch_bytes, void* host_address) {
  // The pitch is the distance between row starts in bytes, not in pixels, so a caller with padded
  // rows must count the padding too.
  return Unsigned(ZavBufferCreate(Id(system), width, height, type, attribute, ZAV_ON_HOST_MEMORY, pitch_bytes,
                                  host_address, nullptr));
}

uint64_t CreateChild(uint64_t parent, int64_t x, int64_t y, int64_t width, int64_t height) {
  return Unsigned(ZavBufferChild2d(Id(parent), x, y, width, height, nullptr));
}

int64_t InquireBuffer(uint64_t buffer, int64_t item) {
  int64_t answer = 0;
  ZavBufferInquire(Id(buffer), item, &answer);
  return answer;
}

void* HostAddress(uint64_t buffer) {
  // The address arrives as an integer and passes through intptr_t to get the width of a pointer;
  // an unanswered inquiry leaves 0, which becomes a null pointer.
  int64_t address = 0;
  ZavBufferInquire(Id(buffer), ZAV_BUFFER_HOST_ADDRESS, &address);
  return reinterpret_cast<void*>(static_cast<intptr_t>(address));
}

int64_t PitchBytes(uint64_t buffer) { return InquireBuffer(buffer, ZAV_BUFFER_PITCH_BYTE); }

void FreeBuffer(uint64_t buffer) {
  // Zero is the answer of a refused allocation, so callers can free whatever they were given
  // without testing it first.
  if (buffer != 0) ZavBufferFree(Id(buffer));
}

void DrawMask(uint64_t source, uint64_t destination) {
  ZavImDrawMask(Id(source), Id(destination), ZAV_MASK_NON_ZERO, 0.0);
}

}  // namespace context_platform
