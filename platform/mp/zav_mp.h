/* Multi-processing stand-in: worker teams of real threads.
 *
 * A team object lives in storage the caller gives (ZavMpTeamStorageSize bytes, aligned to
 * 8). Start asks for a number of parts and answers how many will run (at most the worker
 * count, at most the limit; 0 when nothing was started). Run makes the team's threads call
 * the callback once for every part index 0 .. started - 1 while the calling thread may go on;
 * Wait blocks until every call has returned. A part runs with the core's nesting level
 * raised, so code inside it starts no team of its own. End releases what Start took and may
 * be called again; Release destroys the team object; its threads are parked for the next team
 * of the same size instead of being started and joined for every team.
 *
 * Compiles as C and C++. */
#ifndef ZAV_MP_H
#define ZAV_MP_H

#include "platform/core/zav_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Part callback: (unused, part index, data); answers 0. */
typedef int64_t (*ZavMpCallback)(int64_t unused, int32_t part, void* data);

/* Workers available: the count ZavSetWorkerCount (or a test) chose, else the default (ZAV_WORKERS,
 * else the processor's thread count, at least 1). */
ZAV_EXPORT int64_t ZavMpWorkerCount(void);
/* Bytes a team object needs (default 64; test-settable). */
ZAV_EXPORT int64_t ZavMpTeamStorageSize(void);
/* Constructs a team of workers threads in storage; answers 1, or 0 on failure (fewer than 1
 * worker, null storage, test-injected failure). */
ZAV_EXPORT int64_t ZavMpTeamCreate(void* storage, int64_t workers);
/* Starts parts: answers min(parts, workers, limit) (or the test's cap); 0 when parts < 1. */
#define ZAV_MP_START_LIMIT 32768LL
ZAV_EXPORT int64_t ZavMpTeamStart(void* team, int64_t parts, int64_t limit);
/* Hands the started parts to the workers; answers 1, or 0 when nothing was started. */
ZAV_EXPORT int64_t ZavMpTeamRun(void* team, ZavMpCallback callback, void* data);
/* Waits until every part of the last run has returned; 0xFFFFFFFF waits without limit.
 * Answers 1 when done, 0 on a time-out. */
#define ZAV_MP_INFINITE 0xFFFFFFFFLL
ZAV_EXPORT int64_t ZavMpTeamWait(void* team, int64_t milliseconds);
/* Takes the parts of the last run that no worker has claimed yet out of it: they are not
 * called, and Wait waits only for the parts already claimed. For a caller whose parts share
 * out work among themselves and whose work is all taken: a worker late for the run then
 * holds nobody up. Answers the number of parts taken out (0 without a run under way). */
ZAV_EXPORT int64_t ZavMpTeamWithdraw(void* team);
/* Ends the started run; harmless when called again. */
ZAV_EXPORT void ZavMpTeamEnd(void* team);
/* Destroys the team object in its storage (the storage stays the caller's); its threads wait,
 * parked, for the next team of the same size. */
ZAV_EXPORT void ZavMpTeamRelease(void* team);

/* Brackets a calculation that hands its teams several runs in a row: while one is under
 * way, threads poll for a short while longer between runs instead of going to sleep, and
 * Begin wakes the sleeping workers of the parked team of the current worker count (a Begin
 * inside another of the same thread wakes nobody). Calls may overlap (several threads) and
 * nest; every Begin needs its End on the same thread, and an End without one does nothing. */
ZAV_EXPORT void ZavMpCalculationBegin(void);
ZAV_EXPORT void ZavMpCalculationEnd(void);

/* Tuning values read by the module at run time (signed 64-bit). */
ZAV_EXPORT extern int64_t Value_10002870; /* smoothing filters: minimum image area */
ZAV_EXPORT extern int64_t Value_10002880; /* smoothing filters: maximum parts when above 0 */
ZAV_EXPORT extern int64_t Value_10006700; /* feature drivers: edges per part */
ZAV_EXPORT extern int64_t Value_10006710; /* chain approximation: edges per part */
ZAV_EXPORT extern int64_t Value_10006720; /* edgel drivers: minimum size and rows per part */
ZAV_EXPORT extern int64_t Value_10006730; /* crest kernel: minimum size */
ZAV_EXPORT extern int64_t Value_10006740; /* colour gradient kernels: minimum size */

#ifdef __cplusplus
}
#endif

#endif
