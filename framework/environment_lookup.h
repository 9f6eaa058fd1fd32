// The framework's environment services: environment settings with the registry's
// overrides of the temporary and trace folders, and the identity of this process.
#ifndef ZEDGE_FRAMEWORK_ENVIRONMENT_LOOKUP_H
#define ZEDGE_FRAMEWORK_ENVIRONMENT_LOOKUP_H

#include <cstdint>

#include "framework/framework_string.h"

// The value of a named setting. "TEMP" and "TRACEFOLDER" (any case) answer the framework
// settings "TempFolder" and "TraceFolder" when they name an existing folder; "ZAV_PATH"
// answers "ZAV_PATH64" when that exists; otherwise the environment variable (also when
// empty; its name compared without regard to case, an exact match first), and for
// "TRACEFOLDER" without one the temporary folder. False, result unchanged, when nothing
// answers.
bool GetEnvironmentSetting(FrameworkString& result, const FrameworkString& name);

// Each output may be null. The folder keeps its trailing separator; folder and file name
// stay unchanged when the executable's path is unknown, holds no separator or is longer
// than 260 UTF-16 units. The start time is in whole seconds since 1970 (UTC).
void GetProcessIdentity(uint32_t* process_id, FrameworkString* folder, FrameworkString* file_name,
                        FrameworkString* arguments, int64_t* start_time);

// The arguments of a command line: without the program (quoted or not), trimmed.
FrameworkString CommandLineArguments(const FrameworkString& command_line);

// A creation time in 100-nanosecond units since 1601 as whole seconds since 1970.
int64_t SecondsSince1970(uint64_t units_since_1601);

#endif
