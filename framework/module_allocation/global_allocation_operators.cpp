// The module's global allocation operators: every new and delete of the module goes
// through the framework allocator, so no allocation failure ever reaches a caller
// (the fatal memory stop ends the process instead of a throw or a null pointer).
//
// Kept out of the framework library on purpose: replacing the global operators is a
// decision for the final module (link this object library into it, with only the
// exported interface visible), not for every program that links the framework.
#include <cstddef>
#include <new>

#include "framework/heap_memory.h"

void* operator new(std::size_t size) { return OperatorNew(size); }
void* operator new[](std::size_t size) { return OperatorNew(size); }
// The non-throwing forms never answer null either: exhaustion is the fatal stop.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return OperatorNew(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return OperatorNew(size); }

void operator delete(void* block) noexcept { OperatorDelete(block); }
void operator delete[](void* block) noexcept { OperatorDelete(block); }
void operator delete(void* block, std::size_t) noexcept { OperatorDelete(block); }
void operator delete[](void* block, std::size_t) noexcept { OperatorDelete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { OperatorDelete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { OperatorDelete(block); }
