// Test control of the platform stand-ins (C++ only; for tests, never for the module).
//
// Chooses the call path and the checking switch, captures what the module reports and sends
// (error reports, modification notices, enter and leave notices, records with their
// parameters), injects failures, forces the processor-feature answers and sets the
// multi-processing worker count and team behaviour. The core part lives in zav_core, the
// multi-processing part (marked "zav_mp") in zav_mp.
//
// Every setting holds for the whole process until changed; ResetPlatform() (and
// ResetMultiProcessing()) bring back the defaults and clear every capture. The core keeps
// captures only from the first ResetPlatform() of the process on (a user's process never
// calls it, so nothing piles up there). Captures are guarded by a lock, so worker threads
// may report too.
#ifndef ZAV_TEST_CONTROL_H
#define ZAV_TEST_CONTROL_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/core_captures.h"
#include "platform/core/zav_core.h"

namespace zav_test {

// ---- Defaults and paths ----

// Clears every capture (and turns capturing on), every injected failure and forced answer;
// back to the defaults:
// record path, checking on, local (not marshalling) mode, processor features as detected,
// library version 10.5, item 15006 = 0, system kind 1000, setting 1607 = -9997.
ZAV_EXPORT void ResetPlatform();

// Direct path on: the object inquiry 256 on an operation code answers 1 (default 0).
ZAV_EXPORT void SetDirectPath(bool direct);
// Checking switch answered to every twin (default on).
ZAV_EXPORT void SetChecking(bool checking);
// Marshalling mode for records built from now on (default off).
ZAV_EXPORT void SetMarshalling(bool marshalling);
// Writes past the end of a marshalled output (guard zone changed) since the last reset.
ZAV_EXPORT int64_t GuardViolations();
// Pops of a wrong kind or of a parameter never pushed since the last reset.
ZAV_EXPORT int64_t PopMismatches();

// Overrides the answer of record inquiry 190 + k (default: 1 when output k has a non-null
// address); -1 removes the override.
ZAV_EXPORT void SetOutputWanted(int64_t k, int64_t answer);

// ---- Captures ----

ZAV_EXPORT std::vector<CapturedError> Errors();

ZAV_EXPORT std::vector<CapturedNotice> Notices();

// Core control calls in order (enter 6, leave 7, 30, 170 + k, 220, 320 ...).
ZAV_EXPORT std::vector<CapturedControl> Controls();
// The states saved (inquiries 219 and 221) and not yet restored, oldest first: the item each
// was saved with.
ZAV_EXPORT std::vector<int64_t> SavedStates();
ZAV_EXPORT int64_t EnterCount();
ZAV_EXPORT int64_t LeaveCount();

ZAV_EXPORT std::vector<CapturedRecord> Records();

// Buffer controls in order (buffer, item, value).
ZAV_EXPORT std::vector<CapturedBufferControl> BufferControls();

// Calibration-service calls in order.
ZAV_EXPORT std::vector<CapturedCalibrationCall> CalibrationCalls();

// Drawing primitives in order, with every argument (see zav_core.h, "Drawing primitives").
ZAV_EXPORT std::vector<CapturedDraw> Draws();

// Graphic-list inquiries, controls and graphic copies in order.
ZAV_EXPORT std::vector<CapturedGraphicCall> GraphicCalls();

// ---- Failure injection ----
// The next `skip` operations succeed, then `count` fail (-1: every later one), then all
// succeed again. Count 0 removes the injection.
ZAV_EXPORT void FailBufferAllocations(int64_t skip, int64_t count = 1);
ZAV_EXPORT void FailObjectRegistrations(int64_t skip, int64_t count = 1);
ZAV_EXPORT void FailRecordBuilds(int64_t skip, int64_t count = 1);
ZAV_EXPORT void FailGraphicsCopies(int64_t skip, int64_t count = 1);

// ---- Buffers ----
ZAV_EXPORT int64_t BufferAllocationCount();  // buffers and views created since the reset
ZAV_EXPORT int64_t LiveBufferCount();        // buffers and views not yet freed
// Pixels (all bands) of the largest buffer allocated since the reset or the last call
// (views not counted); starts counting afresh.
ZAV_EXPORT int64_t TakeLargestBufferAllocation();
// Overrides what a buffer inquiry item (1105 in place, 6702 format, a host address ...)
// answers for one buffer.
ZAV_EXPORT void SetBufferAnswer(ZavId buffer, int64_t item, int64_t answer);

// ---- Inquiry answers ----
// Forces a processor-feature item (10274, 10276, 10278, 10283) to -9997 or -9999; 0 removes.
ZAV_EXPORT void ForceProcessorFeature(int64_t item, int64_t answer);
// Forces all four: level 0 scalar only, 1 up to 128-bit (SSE2, SSSE3, SSE4.1), 2 also AVX2.
// The forced answer never claims a feature the processor lacks.
ZAV_EXPORT void ForceVectorLevel(int level);
ZAV_EXPORT bool ProcessorHasAvx2();
ZAV_EXPORT bool ProcessorHasSse41();
// Library inquiry answers (15001 version, 15006) and system inquiry answers (2009, 2000,
// 2294, 32769 ...).
ZAV_EXPORT void SetLibraryAnswer(int64_t item, double answer);
ZAV_EXPORT void SetSystemAnswer(int64_t item, int64_t answer);
// Timer: a fixed reading in seconds (NaN: back to the real clock).
ZAV_EXPORT void SetTimerReading(double seconds);

// ---- Release functions ----
ZAV_EXPORT int64_t ReleaseFunctionCount();
ZAV_EXPORT void RunReleaseFunctions();  // forwarder(release) for each, then forgets them

// ---- Multi-processing (zav_mp) ----
// Back to the defaults: the default worker count, storage size 64, no failures, no start cap,
// and the tuning values' defaults (10002870: 262144, 10002880: 0, 10006700: 64,
// 10006710: 64, 10006720: 64, 10006730: 64, 10006740: 64).
ZAV_EXPORT void ResetMultiProcessing();
ZAV_EXPORT void SetWorkerCount(int64_t workers);    // -1: the default (ZAV_WORKERS or the processor's count)
ZAV_EXPORT void SetTeamStorageSize(int64_t bytes);  // answered by ZavMpTeamStorageSize
ZAV_EXPORT void FailTeamCreations(int64_t skip, int64_t count = 1);
ZAV_EXPORT void SetStartCap(int64_t maxParts);  // start answers at most this; -1 none
ZAV_EXPORT int64_t TeamsCreated();              // since the reset
ZAV_EXPORT int64_t LiveTeams();
// Sets the seven tuning values; small values split small test images into bands.
ZAV_EXPORT void SetTuningValues(int64_t minimumArea, int64_t maximumParts, int64_t featureEdges, int64_t chainEdges,
                                int64_t edgelSize, int64_t crestSize, int64_t colourSize);

}  // namespace zav_test

#endif
