#include "zavedge.h"

// The variable's name carries the module revision for the loader's version check.
extern "C" {
ZEDGE_EXPORT int ModuleRevision_10500923_ = 0;
}
