// The core-library and image-processing calls of the context, the engine and the
// work-image pool, gathered in one place.
#ifndef ZEDGE_CONTEXT_CONTEXT_PLATFORM_H
#define ZEDGE_CONTEXT_CONTEXT_PLATFORM_H

#include <cstdint>

namespace context_platform {

// Current time on the core library's timer, in seconds.
double ReadTimer();
// Records the object type of an identifier (core-control item 29).
void SetObjectType(uint64_t identifier, int64_t type_code);
// System inquiry; the answer as a 64-bit integer.
int64_t InquireSystem(uint64_t system, int64_t item);

// Buffers; every allocation answers 0 when the core library refuses it.
uint64_t Allocate2d(uint64_t system, int64_t width, int64_t height, int64_t type, int64_t attribute);
uint64_t AllocateBands(uint64_t system, int64_t bands, int64_t width, int64_t height, int64_t type, int64_t attribute);
uint64_t CreateOnMemory(uint64_t system, int64_t width, int64_t height, int64_t type, int64_t attribute,
                        int64_t pitch_bytes, void* host_address);
uint64_t CreateChild(uint64_t parent, int64_t x, int64_t y, int64_t width, int64_t height);
int64_t InquireBuffer(uint64_t buffer, int64_t item);
void* HostAddress(uint64_t buffer);
int64_t PitchBytes(uint64_t buffer);
void FreeBuffer(uint64_t buffer);

// Image-processing mask drawing of a caller's mask into an 8-bit buffer.
void DrawMask(uint64_t source, uint64_t destination);

// Buffer inquiry items.
inline constexpr int64_t kBands = 1005;
inline constexpr int64_t kType = 1008;
inline constexpr int64_t kSizeX = 1536;
inline constexpr int64_t kSizeY = 1537;

}  // namespace context_platform

#endif
