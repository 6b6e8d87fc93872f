/*
 * Calls the compatibility functions through their C interface and compares the results with fixed
 * expectations. Tables drive the string functions, and a fixture with a temporary directory serves
 * the file function. The tests of held critical sections follow one pattern: the main thread holds
 * a section, a second thread enters one and sets an atomic flag, and the flag shows whether it got
 * in. The last test looks the names up in the loaded shared library, so that library has to be in
 * the test process already.
 */
#include "libraries/compat/TevCompatibility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Reduces a result to -1, 0 or 1, since for unequal strings the size of the number depends on the
// letters compared.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(TevCompatibility, StricmpTable)
{
    struct Case {
        const char* a;
        const char* b;
        int expectedSign;
    };
    const Case cases[] = {
        {"Hello", "hELLO", 0},
        {"", "", 0},
        {"a", "B", -1},
        {"B", "a", 1},
        {"abc", "ABCD", -1},
        {"ABCD", "abc", 1},
        {"a_b", "A_B", 0},
        {"\xC3\xA9", "\xC3\xA9", 0}, // bytes above 127 compare as themselves
        {"a", "\xC3\xA9", -1},
    };
    // "abc" against "ABCD" ends at the fourth byte with 0 - 100, and "a" against the byte C3 gives
    // 97 - 195; both are negative.
    for (const Case& c : cases)
        EXPECT_EQ(sign(_stricmp(c.a, c.b)), c.expectedSign) << c.a << " / " << c.b;

    EXPECT_EQ(_stricmp(nullptr, "x"), -1);
    EXPECT_EQ(_stricmp("x", nullptr), -1);
    EXPECT_EQ(_stricmp(nullptr, nullptr), -1);
}

TEST(TevCompatibility, StrcpySTruncatesAndTerminates)
{
    struct Case {
        size_t size;
        const char* src;
        const char* expected;
    };
    const Case cases[] = {
        {4, "abcdef", "abc"},
        {1, "abcdef", ""},
        {7, "abcdef", "abcdef"},
        {16, "abcdef", "abcdef"},
        {6, "abcdef", "abcde"},
        {8, "", ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The filler makes a byte written past the terminator visible; the buffer is as long as
        // the largest size in the table.
        std::memset(buffer, 'X', sizeof buffer);
        strcpy_s(buffer, c.size, c.src);
        EXPECT_STREQ(buffer, c.expected) << "size " << c.size;
        // Nothing is written after the terminator.
        for (size_t i = std::strlen(c.expected) + 1; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 'X') << "size " << c.size << " index " << i;
    }
}

TEST(TevCompatibility, StrcpySWritesNothingForEmptyArguments)
{
    char buffer[8] = "keep";
    strcpy_s(buffer, 0, "abcdef");
    EXPECT_STREQ(buffer, "keep");
    strcpy_s(buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "keep");
    strcpy_s(nullptr, sizeof buffer, "abc"); // must not crash
}

class TevCompatibilityFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tevcompat-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(TevCompatibilityFiles, FopenS)
{
    const std::string existing = dir_ + "/present.txt";
    std::ofstream(existing) << "content";

    // A pointer that is not null beforehand proves that the failing call stores null itself. The
    // value is only a marker and is not dereferenced.
    FILE* file = reinterpret_cast<FILE*>(0x1);
    EXPECT_EQ(fopen_s(&file, (dir_ + "/missing.txt").c_str(), "r"), -1);
    EXPECT_EQ(file, nullptr);

    EXPECT_EQ(fopen_s(&file, existing.c_str(), "r"), 0);
    ASSERT_NE(file, nullptr);
    char text[16] = {};
    // At most 15 bytes are read into the zeroed array, so text stays terminated for the
    // comparison.
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, file), 7u);
    EXPECT_STREQ(text, "content");
    std::fclose(file);

    const std::string created = dir_ + "/new.txt";
    EXPECT_EQ(fopen_s(&file, created.c_str(), "w"), 0);
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(std::filesystem::exists(created));

    FILE* untouched = reinterpret_cast<FILE*>(0x1);
    EXPECT_EQ(fopen_s(&untouched, nullptr, "r"), -1);
    EXPECT_EQ(fopen_s(&untouched, existing.c_str(), nullptr), -1);
    EXPECT_EQ(untouched, reinterpret_cast<FILE*>(0x1));
    EXPECT_EQ(fopen_s(nullptr, existing.c_str(), "r"), -1);
}

TEST(TevCompatibility, CtimeS)
{
    // ctime_r converts to local time, so the zone is fixed before the text is compared.
    setenv("TZ", "UTC", 1);
    tzset();
    const time_t t = 0;
    const char* full = "Thu Jan  1 00:00:00 1970\n";

    char buffer[64];
    EXPECT_EQ(ctime_s(buffer, sizeof buffer, &t), 0);
    EXPECT_STREQ(buffer, full);

    // Eight bytes hold the seven characters "Thu Jan" and the terminator; truncation still answers
    // 0.
    char small[8];
    EXPECT_EQ(ctime_s(small, sizeof small, &t), 0);
    EXPECT_STREQ(small, "Thu Jan");

    char keep[8] = "keep";
    EXPECT_EQ(ctime_s(keep, sizeof keep, nullptr), -1);
    EXPECT_STREQ(keep, "keep");
    EXPECT_EQ(ctime_s(keep, 0, &t), -1);
    EXPECT_STREQ(keep, "keep");
    EXPECT_EQ(ctime_s(nullptr, 8, &t), -1);

    // A year that does not fit the text answers -1 and leaves the buffer alone.
    const time_t huge = static_cast<time_t>(1) << 60;
    // 2^60 seconds are some 36 billion years, more than the int in which struct tm keeps the year
    // can hold.
    EXPECT_EQ(ctime_s(keep, sizeof keep, &huge), -1);
    EXPECT_STREQ(keep, "keep");
}

TEST(TevCompatibility, CtimeSIsSafeAcrossThreads)
{
    setenv("TZ", "UTC", 1);
    tzset();
    std::atomic<int> wrong{0};
    // Two threads format different times over and over; with one static buffer, as ctime uses, a
    // thread could find the other's text in its result.
    auto worker = [&wrong](time_t t, const char* expected) {
        for (int i = 0; i < 2000; ++i) {
            char buffer[32];
            if (ctime_s(buffer, sizeof buffer, &t) != 0 || std::strcmp(buffer, expected) != 0)
                ++wrong;
        }
    };
    std::thread a(worker, time_t(0), "Thu Jan  1 00:00:00 1970\n");
    // 365 days of 86400 seconds lead from 1 January 1970 to 1 January 1971.
    std::thread b(worker, time_t(86400 * 365), "Fri Jan  1 00:00:00 1971\n");
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(TevCompatibility, CriticalSectionExcludesOtherThreads)
{
    ASSERT_EQ(TevCompatibilityInitialize(), 0);
    CRITICAL_SECTION section;
    ASSERT_EQ(InitializeCriticalSection(&section), 0);
    EXPECT_NE(section.impl, nullptr);

    ASSERT_EQ(EnterCriticalSection(&section), 0);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EnterCriticalSection(&section);
        entered = true;
        LeaveCriticalSection(&section);
    });
    // Gives the other thread time to reach EnterCriticalSection; if the mutex didn't hold it back,
    // entered would most likely be true by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(LeaveCriticalSection(&section), 0);
    // Joined only after the Leave, as the other thread can't finish while the section is held.
    other.join();
    EXPECT_TRUE(entered.load());

    DeleteCriticalSection(&section);
    EXPECT_EQ(section.impl, nullptr);
    EXPECT_EQ(TevCompatibilityRelease(), 0);
}

TEST(TevCompatibility, CriticalSectionIsReentrantForItsOwner)
{
    CRITICAL_SECTION section;
    ASSERT_EQ(InitializeCriticalSection(&section), 0);
    ASSERT_EQ(EnterCriticalSection(&section), 0);
    ASSERT_EQ(EnterCriticalSection(&section), 0); // would deadlock on a plain mutex

    std::atomic<bool> entered{false};
    std::thread other([&] {
        EnterCriticalSection(&section);
        entered = true;
        LeaveCriticalSection(&section);
    });
    // Two Enters bring the lock count to 2, and this Leave lowers it to 1, so the main thread
    // still owns the section.
    EXPECT_EQ(LeaveCriticalSection(&section), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered.load()) << "one Leave must not release a twice-entered section";
    EXPECT_EQ(LeaveCriticalSection(&section), 0);
    other.join();
    EXPECT_TRUE(entered.load());
    DeleteCriticalSection(&section);
}

TEST(TevCompatibility, SeparateSectionsDoNotBlockEachOther)
{
    CRITICAL_SECTION first;
    CRITICAL_SECTION second;
    ASSERT_EQ(InitializeCriticalSection(&first), 0);
    ASSERT_EQ(InitializeCriticalSection(&second), 0);
    // If the two records shared one mutex, the join below would wait forever, because the first
    // section is left only after it.
    ASSERT_EQ(EnterCriticalSection(&first), 0);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EnterCriticalSection(&second);
        entered = true;
        LeaveCriticalSection(&second);
    });
    other.join(); // finishes while the first section is held
    EXPECT_TRUE(entered.load());
    LeaveCriticalSection(&first);
    DeleteCriticalSection(&first);
    DeleteCriticalSection(&second);
}

TEST(TevCompatibility, UninitialisedOrDeletedSectionAnswersError)
{
    // The explicit null matters: a local record without it would hold an arbitrary word, which
    // mutexOf would take for a mutex.
    CRITICAL_SECTION section{nullptr};
    EXPECT_EQ(EnterCriticalSection(&section), EINVAL);
    EXPECT_EQ(LeaveCriticalSection(&section), EINVAL);
    EXPECT_EQ(EnterCriticalSection(nullptr), EINVAL);
    ASSERT_EQ(InitializeCriticalSection(&section), 0);
    DeleteCriticalSection(&section);
    DeleteCriticalSection(&section); // a second delete does nothing
    EXPECT_EQ(EnterCriticalSection(&section), EINVAL);
    EXPECT_EQ(InitializeCriticalSection(nullptr), EINVAL);
}

TEST(TevCompatibility, CurrentThreadIdIsPerThread)
{
    const uintptr_t mine = GetCurrentThreadId();
    EXPECT_EQ(mine, GetCurrentThreadId());
    EXPECT_EQ(mine, static_cast<uintptr_t>(pthread_self()));
    uintptr_t theirs = 0;
    // join comes before theirs is read, and the main thread is still running, so its handle can't
    // have been reused for the new thread.
    std::thread([&] { theirs = GetCurrentThreadId(); }).join();
    EXPECT_NE(theirs, 0u);
    EXPECT_NE(theirs, mine);
}

TEST(TevCompatibility, FunctionsAreExportedUnderPlainNames)
{
    // RTLD_NOLOAD gives a handle only if the library is already loaded, and dlsym then finds a
    // name only if it is exported and unmangled.
    void* self = dlopen("libTevCompatibility.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr) << dlerror();
    for (const char* name : {"TevCompatibilityInitialize", "TevCompatibilityRelease", "InitializeCriticalSection",
                             "DeleteCriticalSection", "EnterCriticalSection", "LeaveCriticalSection",
                             "GetCurrentThreadId", "_stricmp", "strcpy_s", "fopen_s", "ctime_s"})
        EXPECT_NE(dlsym(self, name), nullptr) << name;
    dlclose(self);
}

} // namespace
