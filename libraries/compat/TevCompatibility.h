// TevCompatibility: critical sections, thread identifiers and the bounded string,
// file-open and time-text functions that code written for another platform calls.
//
// Every function is exported under its plain C name. A critical-section record
// is the caller's storage of one pointer-sized word; InitializeCriticalSection
// puts a recursive mutex of its own behind it, so the owning thread may enter it
// again (each Enter needs its Leave) and separate records do not block each other.
// DeleteCriticalSection frees that mutex and clears the word. Entering or
// leaving a record that is not initialised answers EINVAL instead of crashing.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _CRITICAL_SECTION {
    void* impl; // the record's mutex; 0 when not initialised
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

// Kept for callers that bracket their use of the library; both answer 0.
int TevCompatibilityInitialize(void);
int TevCompatibilityRelease(void);

// Answers 0, or the error code when the mutex could not be made (the word stays 0).
int InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
// The pthread result code: 0 on success.
int EnterCriticalSection(CRITICAL_SECTION* section);
int LeaveCriticalSection(CRITICAL_SECTION* section);

// The calling thread's POSIX thread handle.
uintptr_t GetCurrentThreadId(void);

// Case-insensitive comparison: negative, 0 or positive like strcmp of the
// lower-cased strings; -1 when either string is NULL.
int _stricmp(const char* a, const char* b);

// Copies at most size - 1 bytes and always terminates; does nothing when
// dest or src is NULL or size is 0. Truncation is not reported.
void strcpy_s(char* dest, size_t size, const char* src);

// Opens path with mode; stores the handle (NULL on failure) in *file.
// 0 on success, -1 on failure; *file is untouched when an argument is NULL.
int fopen_s(FILE** file, const char* path, const char* mode);

// Writes the ctime text of *t (ending with a line feed), truncated to size and
// always terminated. 0 on success; -1, with dest untouched, when an argument is
// NULL, size is 0 or the time cannot be represented.
int ctime_s(char* dest, size_t size, const time_t* t);

#ifdef __cplusplus
}
#endif
