// What one change of a large virtual folder costs: counted in allocations of the
// calling thread, so the check is exact and needs no clock.
#include "CatalogueTestSupport.h"

#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;
} // namespace

// Out of line: inlined into a new-expression's delete, the free of a pointer from
// operator new reads to GCC as a mismatched pair.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace catalogue_test;

namespace {

// Allocations made by fn on this thread.
template <class Fn>
std::size_t allocationsOf(Fn fn)
{
    t_allocations = 0;
    t_counting = true;
    fn();
    t_counting = false;
    return t_allocations;
}

std::string longPath(int i)
{
    char b[64];
    std::snprintf(b, sizeof b, "/home/someone/Pictures/2024/IMG_%06d.JPG", i);
    return b;
}

using ZRDBVirtualFolderCostTest = CatalogueTest;

TEST_F(ZRDBVirtualFolderCostTest, ASingleChangeDoesNotCopyTheFolder)
{
    constexpr int kPaths = 3000;
    auto fav = ZRDBVirtualFolder::favorite();
    ASSERT_TRUE(fav->removeAllPaths());
    fav->restrainCreateDBOn();
    for (int i = 0; i < kPaths; ++i)
        fav->addPath(longPath(i));
    ASSERT_TRUE(fav->restrainCreateDBOff());
    ASSERT_EQ(fav->count(), std::size_t(kPaths));

    // A copy of the set would allocate at least one node per path.
    constexpr std::size_t kBound = kPaths / 10;
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"add", [&] { EXPECT_TRUE(fav->addPath(longPath(kPaths))); }},
        {"add again", [&] { EXPECT_TRUE(fav->addPath(longPath(kPaths))); }},
        {"remove", [&] { EXPECT_TRUE(fav->removePath(longPath(7))); }},
        {"remove a missing path", [&] { EXPECT_TRUE(fav->removePath(longPath(7))); }},
        {"batch on", [&] { fav->restrainCreateDBOn(); }},
        {"add in a batch", [&] { EXPECT_TRUE(fav->addPath(longPath(kPaths + 1))); }},
        {"remove in a batch", [&] { EXPECT_TRUE(fav->removePath(longPath(8))); }},
    };
    for (const Step& s : steps)
        EXPECT_LT(allocationsOf(s.run), kBound) << s.what;
    ASSERT_TRUE(fav->restrainCreateDBOff());

    // The changes are stored as they were made.
    reopen();
    EXPECT_EQ(fav->count(), std::size_t(kPaths));
    EXPECT_TRUE(fav->containsPath(longPath(kPaths)));
    EXPECT_TRUE(fav->containsPath(longPath(kPaths + 1)));
    EXPECT_FALSE(fav->containsPath(longPath(7)));
    EXPECT_FALSE(fav->containsPath(longPath(8)));
}

} // namespace
