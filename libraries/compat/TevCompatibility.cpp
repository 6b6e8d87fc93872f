/*
 * Maps Windows-style calls onto POSIX threads and the C library. A critical section is a recursive
 * mutex on the heap whose pointer sits in the record's impl word: InitializeCriticalSection stores
 * it, Enter and Leave fetch it through mutexOf, and DeleteCriticalSection clears the word and
 * frees the mutex. A record must therefore be initialised before it is entered, and deleted once
 * no thread uses it. The text and file functions keep no state of their own; ctime_s leaves
 * truncation to strcpy_s.
 */
#include "libraries/compat/TevCompatibility.h"

#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <new>
#include <pthread.h>

#define TEV_EXPORT __attribute__((visibility("default")))

namespace {

pthread_mutex_t* mutexOf(CRITICAL_SECTION* section)
{
    return section ? static_cast<pthread_mutex_t*>(section->impl) : nullptr;
}

} // namespace

extern "C" {

TEV_EXPORT int TevCompatibilityInitialize(void)
{
    return 0;
}

TEV_EXPORT int TevCompatibilityRelease(void)
{
    return 0;
}

TEV_EXPORT int InitializeCriticalSection(CRITICAL_SECTION* section)
{
    if (!section)
        return EINVAL;
    // Cleared before anything can fail, so that a record whose mutex could not be made answers
    // EINVAL on Enter and Leave.
    section->impl = nullptr;
    auto* mutex = new (std::nothrow) pthread_mutex_t;
    if (!mutex)
        return ENOMEM;
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc == 0) {
        rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        if (rc == 0)
            rc = pthread_mutex_init(mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    if (rc != 0) {
        delete mutex;
        return rc;
    }
    section->impl = mutex;
    return 0;
}

TEV_EXPORT void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_t* mutex = mutexOf(section);
    if (!mutex)
        return;
    section->impl = nullptr;
    pthread_mutex_destroy(mutex);
    delete mutex;
}

TEV_EXPORT int EnterCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_t* mutex = mutexOf(section);
    return mutex ? pthread_mutex_lock(mutex) : EINVAL;
}

TEV_EXPORT int LeaveCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_t* mutex = mutexOf(section);
    return mutex ? pthread_mutex_unlock(mutex) : EINVAL;
}

TEV_EXPORT uintptr_t GetCurrentThreadId(void)
{
    return static_cast<uintptr_t>(pthread_self());
}

TEV_EXPORT int _stricmp(const char* a, const char* b)
{
    if (!a || !b)
        return -1;
    // tolower is defined for unsigned char values and EOF, so bytes above 127 must not reach it as
    // negative chars.
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        int x = std::tolower(*p);
        int y = std::tolower(*q);
        // A shorter string ends the loop by its zero byte: "abc" against "ABCD" gives 0 - 100 =
        // -100.
        if (x != y || x == 0)
            return static_cast<unsigned char>(x) - static_cast<unsigned char>(y);
    }
}

TEV_EXPORT void strcpy_s(char* dest, size_t size, const char* src)
{
    if (!dest || !src || size == 0)
        return;
    // Size 4 and "abcdef" give n = 3, so "abc" and the terminator fill dest exactly.
    size_t n = strnlen(src, size - 1);
    std::memmove(dest, src, n);
    dest[n] = '\0';
}

TEV_EXPORT int fopen_s(FILE** file, const char* path, const char* mode)
{
    if (!file || !path || !mode)
        return -1;
    *file = std::fopen(path, mode);
    return *file ? 0 : -1;
}

TEV_EXPORT int ctime_s(char* dest, size_t size, const time_t* t)
{
    if (!dest || size == 0 || !t)
        return -1;
    char text[64]; // ctime_r needs at least 26 bytes
    if (!ctime_r(t, text))
        return -1;
    strcpy_s(dest, size, text);
    return 0;
}

} // extern "C"
