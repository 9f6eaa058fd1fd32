// The implementations behind the exports: each is called with the call record (null on the
// direct path) followed by the export's arguments, runs inside the rounding bracket and
// finds its objects through the core library.
#ifndef ZEDGE_API_OPERATION_IMPLS_H
#define ZEDGE_API_OPERATION_IMPLS_H

#include <cstdint>

#include "platform/core/zav_core.h"

namespace api {

int64_t EdgeAllocImpl(ZavRecord record, int64_t system, int64_t object_type, int64_t control_flag, int64_t* id_address);
int64_t EdgeAllocResultImpl(ZavRecord record, int64_t system, int64_t control_flag, int64_t* id_address);
void EdgeFreeImpl(ZavRecord record, int64_t id);

int EdgeControlImpl(ZavRecord record, int64_t id, int64_t control_type, double value);
int64_t EdgeInquireImpl(ZavRecord record, int64_t id, int64_t inquire_type, void* value_address);

int EdgeCalculateImpl(ZavRecord record, int64_t context, int64_t source, int64_t derivative1, int64_t derivative2,
                      int64_t derivative3, int64_t result, int64_t control_flag);

int EdgeGetResultImpl(ZavRecord record, int64_t result, int64_t index, int64_t result_type, void* first, void* second);
// Stores a 64-bit count in the width the output type chooses; nothing for a null address.
void StoreTypedResult(uint64_t result_type, void* address, int64_t value);

int EdgeDrawImpl(ZavRecord record, int64_t graphics, int64_t id, int64_t destination, int64_t operation, int64_t index,
                 int64_t control_flag);
int EdgeSelectImpl(ZavRecord record, int64_t result, int64_t operation, int64_t criterion, int64_t condition,
                   double param1, double param2);
int EdgePutImpl(ZavRecord record, int64_t result, int64_t count, const int64_t* labels, const double* x,
                const double* y, const double* angles, const double* magnitudes, int64_t control_flag);
int EdgeGetNeighborsImpl(ZavRecord record, int64_t result, int64_t count, const double* x, const double* y,
                         const double* angles, double* out_x, double* out_y, int64_t* out_index, int64_t* out_label,
                         int64_t control_flag);
int EdgeMaskImpl(ZavRecord record, int64_t id, int64_t mask_image, int64_t control_flag);

void EdgeSaveImpl(ZavRecord record, const wchar_t* name, int64_t id, int64_t control_flag);
int64_t EdgeRestoreImpl(ZavRecord record, const wchar_t* name, int64_t system, int64_t control_flag,
                        int64_t* id_address);
void EdgeStreamImpl(ZavRecord record, void* block_or_name, int64_t system, int64_t operation, int64_t stream_type,
                    double version, int64_t control_flag, int64_t* id_address, int64_t* size_address);

// The system test of the allocating twins: reports and answers false when the requested
// system does not support the operation.
bool SystemSupportsOperation(ZavRecord record, int64_t system);

}  // namespace api

#endif
