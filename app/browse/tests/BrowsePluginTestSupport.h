// The test plug-in bundles of the build (their recording hooks) and passes of the run loop.
#pragma once

#include "app/browse/tests/BrowseTestSupport.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace browsetest {

struct TestBundle {
    std::shared_ptr<pf::Bundle> bundle;
    std::vector<std::string>* log = nullptr;
    void (*set)(const char*, int) = nullptr;
    void (*reset)() = nullptr;
    int (*live)() = nullptr;
};

// A bundle of the build's test plug-ins folder with its hooks, its record reset.
inline TestBundle testBundle(const std::string& name)
{
    TestBundle b;
    const std::filesystem::path folder = std::filesystem::path(LUMIO_TEST_BIN_DIR) / "PlugIns";
    b.bundle = pf::Bundle::bundleWithPath((folder / (name + ".plugin")).string());
    if (!b.bundle || !b.bundle->principalClass())
        return b;
    if (auto f = reinterpret_cast<std::vector<std::string>* (*)()>(b.bundle->symbolNamed("zr_test_plugin_log")))
        b.log = f();
    b.set = reinterpret_cast<void (*)(const char*, int)>(b.bundle->symbolNamed("zr_test_plugin_set"));
    b.reset = reinterpret_cast<void (*)()>(b.bundle->symbolNamed("zr_test_plugin_reset"));
    b.live = reinterpret_cast<int (*)()>(b.bundle->symbolNamed("zr_test_plugin_live_count"));
    if (b.reset)
        b.reset();
    return b;
}

// The three test functions and the registry look-up that finds them: type 41 the
// recording one, 10 the silent one, 43 the one that needs the network.
struct TestFunctions {
    TestBundle rec, silent, net;
    bool load()
    {
        rec = testBundle("ZRTestRecording");
        silent = testBundle("ZRTestSilent");
        net = testBundle("ZRTestNetwork");
        return rec.bundle && rec.log && silent.bundle && net.bundle;
    }
    std::function<std::shared_ptr<pf::Bundle>(std::int32_t)> provider() const
    {
        return [rec = rec.bundle, silent = silent.bundle, net = net.bundle](std::int32_t type) {
            switch (type) {
            case 41: return rec;
            case 10: return silent;
            case 43: return net;
            default: return std::shared_ptr<pf::Bundle>();
            }
        };
    }
};

// Passes of the main run loop and whatever is due in them.
inline void runPasses(int n = 3)
{
    for (int i = 0; i < n; ++i)
        pf::RunLoop::mainRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.01));
}

// A browse fixture with the three test functions loaded; the window is the test's own.
class PluginFunctionsFixture : public BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        TestFunctions functions;
        ASSERT_TRUE(functions.load());
        rec_ = functions.rec;
        silent_ = functions.silent;
        net_ = functions.net;
        provider_ = functions.provider();
    }
    void TearDown() override
    {
        runPasses();
        window_.reset();
        BrowseFixture::TearDown();
    }
    TestBundle rec_, silent_, net_;
    std::function<std::shared_ptr<pf::Bundle>(std::int32_t)> provider_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace browsetest
