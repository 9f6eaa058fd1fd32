/* Edge finder module: the exported flat interface. */
#ifndef ZAVEDGE_H
#define ZAVEDGE_H

#if defined(_WIN32)
#define ZEDGE_EXPORT __declspec(dllexport)
#else
#define ZEDGE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Module revision marker (value 0); its name carries the revision. */
extern ZEDGE_EXPORT int ModuleRevision_10500923_;

#ifdef __cplusplus
}
#endif

#endif
