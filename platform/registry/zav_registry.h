/* Registry stand-in: the platform's configuration registry, backed by two text files.
 *
 * Keys form trees below predefined roots. HKEY_CURRENT_USER lives in the per-user file
 * ($ZAV_USER_CONFIG_DIR, else $XDG_CONFIG_HOME/zav, else ~/.config/zav, file registry.txt);
 * every other root lives in the machine-wide file ($ZAV_MACHINE_CONFIG_DIR, else
 * /etc/zav, file registry.txt). The folders are looked up afresh, and a file is read again
 * whenever it changed on disk, each time a key is opened (reads through a handle already
 * open see the tree as last read), so a setting edited by hand applies from the next
 * opening of a key. The file format is described in the README.
 *
 * Key and value names compare without regard to case; keys and values enumerate in the
 * order they were created (file order first). Names are limited as the platform limits
 * them: a key name part to 255 UTF-16 units, a value name to 16383 UTF-16 units. String
 * data (text, expandable text, multi-text) is UTF-16 little-endian, as the platform's
 * registry stores it.
 *
 * Writes (a created key, a value set) are applied under an exclusive lock on
 * "<file>.lock", to the file as it is on disk at that moment, and land through a
 * temporary file that is flushed and renamed over the old one: a concurrent writer or a
 * crash never leaves a half-written file. Volatile keys (and everything below them) live
 * in this process only and are never written. A file that cannot be parsed (a key name
 * with a control character included, as the functions refuse such names), one larger
 * than 64 MiB, or a directory, device or pipe where a file should be, reads as empty
 * without blocking and is reported once through the
 * core library's error report; it is never overwritten (writes answer
 * ZAV_REG_ERROR_BADDB). A missing file reads as empty without a report.
 *
 * Every function answers 0 on success or one of the error codes below. Compiles as C and
 * C++. */
#ifndef ZAV_REGISTRY_H
#define ZAV_REGISTRY_H

#include <stdint.h>
#include <wchar.h>

#include "zav_platform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A key handle: a predefined root, or a key opened by ZavRegOpenKey / ZavRegCreateKey /
 * ZavRegOpenCurrentUser (closed with ZavRegCloseKey). 0 is no key. */
typedef int64_t ZavRegKey;

#define ZAV_HKEY_CLASSES_ROOT ((ZavRegKey)0x80000000LL)
#define ZAV_HKEY_CURRENT_USER ((ZavRegKey)0x80000001LL)
#define ZAV_HKEY_LOCAL_MACHINE ((ZavRegKey)0x80000002LL)
#define ZAV_HKEY_USERS ((ZavRegKey)0x80000003LL)
#define ZAV_HKEY_PERFORMANCE_DATA ((ZavRegKey)0x80000004LL)
#define ZAV_HKEY_CURRENT_CONFIG ((ZavRegKey)0x80000005LL)
#define ZAV_HKEY_DYN_DATA ((ZavRegKey)0x80000006LL)

/* Value types. */
#define ZAV_REG_NONE 0u
#define ZAV_REG_SZ 1u
#define ZAV_REG_EXPAND_SZ 2u
#define ZAV_REG_BINARY 3u
#define ZAV_REG_DWORD 4u
#define ZAV_REG_MULTI_SZ 7u
#define ZAV_REG_QWORD 11u

/* Access rights: reading needs ZAV_KEY_QUERY_VALUE (in ZAV_KEY_READ), setting a value
 * ZAV_KEY_SET_VALUE (in ZAV_KEY_ALL_ACCESS). */
#define ZAV_KEY_QUERY_VALUE 0x0001u
#define ZAV_KEY_SET_VALUE 0x0002u
#define ZAV_KEY_READ 0x20019u
#define ZAV_KEY_ALL_ACCESS 0xF003Fu

/* Creation options. */
#define ZAV_REG_OPTION_NON_VOLATILE 0u
#define ZAV_REG_OPTION_VOLATILE 1u

/* Error codes. */
#define ZAV_REG_SUCCESS 0
#define ZAV_REG_ERROR_NOT_FOUND 2
#define ZAV_REG_ERROR_ACCESS_DENIED 5
#define ZAV_REG_ERROR_INVALID_HANDLE 6
#define ZAV_REG_ERROR_INVALID_PARAMETER 87
#define ZAV_REG_ERROR_MORE_DATA 234
#define ZAV_REG_ERROR_NO_MORE_ITEMS 259
#define ZAV_REG_ERROR_BADDB 1009
#define ZAV_REG_ERROR_CANTWRITE 1013
#define ZAV_REG_ERROR_CHILD_MUST_BE_VOLATILE 1021

/* Opens the calling user's root (HKEY_CURRENT_USER) as a key of its own. */
ZAV_EXPORT int32_t ZavRegOpenCurrentUser(uint32_t access, ZavRegKey* result);

/* Opens the key at path (parts separated by backslashes; empty: the key itself) below
 * parent. Fails with ZAV_REG_ERROR_NOT_FOUND when a part is missing. */
ZAV_EXPORT int32_t ZavRegOpenKey(ZavRegKey parent, const wchar_t* path, uint32_t access, ZavRegKey* result);

/* Opens the key at path below parent, creating the missing parts (volatile ones with
 * ZAV_REG_OPTION_VOLATILE; below a volatile key only volatile keys can be created).
 * *created (may be null) tells whether the last part was created. */
ZAV_EXPORT int32_t ZavRegCreateKey(ZavRegKey parent, const wchar_t* path, uint32_t options, uint32_t access,
                                   ZavRegKey* result, int32_t* created);

/* Reads a value (null or empty name: the key's default value). type and data may be null.
 * With data, *size is the buffer's size in bytes on entry; on return it is the value's
 * size, and a buffer too small answers ZAV_REG_ERROR_MORE_DATA (nothing copied). */
ZAV_EXPORT int32_t ZavRegQueryValue(ZavRegKey key, const wchar_t* name, uint32_t* type, uint8_t* data, uint32_t* size);

/* Sets a value of the given type to size bytes of data (the key needs ZAV_KEY_SET_VALUE). */
ZAV_EXPORT int32_t ZavRegSetValue(ZavRegKey key, const wchar_t* name, uint32_t type, const uint8_t* data,
                                  uint32_t size);

/* Names the sub-key (or value) at index. *length is the buffer's capacity in UTF-16 units
 * including the terminator on entry and the name's length in UTF-16 units on return; a
 * name that does not fit answers ZAV_REG_ERROR_MORE_DATA. Past the last one:
 * ZAV_REG_ERROR_NO_MORE_ITEMS. */
ZAV_EXPORT int32_t ZavRegEnumKey(ZavRegKey key, uint32_t index, wchar_t* name, uint32_t* length);
ZAV_EXPORT int32_t ZavRegEnumValue(ZavRegKey key, uint32_t index, wchar_t* name, uint32_t* length);

/* Writes are immediate; flushing checks the handle only. */
ZAV_EXPORT int32_t ZavRegFlushKey(ZavRegKey key);
ZAV_EXPORT int32_t ZavRegCloseKey(ZavRegKey key);

#ifdef __cplusplus
}
#endif

#endif
