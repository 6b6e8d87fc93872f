// The web engine is a library loaded by the first web view (and the request
// engine by the first request): before it nothing of
// Qt WebEngine is mapped; without it (missing or broken) loads fail at once with
// the reason, scripts answer nil, and nothing else breaks. Each scenario runs in a
// fresh process, which links the web layer but not the engine.
#include <gtest/gtest.h>

#include "platform/MappedSharedObjects.h"
#include "platform/net/URLConnection.h"
#include "platform/net/WebError.h"
#include "platform/testing/TestChild.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Application.h"
#include "platform/web/HTTPCookieStorage.h"
#include "platform/web/WebFrameLoadDelegate.h"
#include "platform/web/WebView.h"

#include <cstdlib>
#include <optional>

namespace {

bool mapped(const std::string& fileNamePart)
{
    for (const auto& path : pf::mappedSharedObjects())
        if (path.substr(path.rfind('/') + 1).find(fileNamePart) != std::string::npos)
            return true;
    return false;
}

struct Loads : pf::WebFrameLoadDelegate {
    bool finished = false;
    std::optional<pf::WebError> failed;
    void webView_didFinishLoadForFrame(pf::WebView*) override { finished = true; }
    void webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*, const pf::WebError& e) override { failed = e; }
};

const std::string kEngine = "libpfwebengine.so";

} // namespace

TEST(WebEngineLoadingChild, TheFirstViewLoadsTheEngine)
{
    pf::Application::sharedApplication();
    EXPECT_FALSE(mapped(kEngine));
    EXPECT_FALSE(mapped("libQt6WebEngineCore"));
    // Requests load their own engine, not the web's: a closed port answers "cannot connect".
    EXPECT_FALSE(mapped("libQt6Network"));
    auto refused = pf::sendSynchronousRequest("http://127.0.0.1:9/", "GET", 5);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, pf::URLErrorCannotConnectToHost);
    EXPECT_TRUE(mapped("libpfnetengine"));
    EXPECT_FALSE(mapped("libQt6WebEngineCore"));

    Loads loads;
    auto view = std::make_shared<pf::WebView>(pf::Rect(0, 0, 320, 200));
    EXPECT_TRUE(mapped(kEngine));
    EXPECT_TRUE(mapped("libQt6WebEngineCore"));
    view->setFrameLoadDelegate(&loads);
    view->loadHTMLString_baseURL("<html><head><title>Loaded</title></head><body>page</body></html>", "about:blank");
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return loads.finished || loads.failed; }));
    EXPECT_FALSE(loads.failed);
    std::optional<pf::Value> sum;
    view->evaluateWebScript("20 + 22", [&](const pf::Value& v) { sum = v; });
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return sum.has_value(); }));
    EXPECT_EQ(sum->integerValue(), 42);
    EXPECT_EQ(view->mainFrameTitle(), "Loaded");
    view->setFrameLoadDelegate(nullptr);
}

TEST(WebEngineLoadingChild, WithoutTheEngineLoadsFailWithTheReason)
{
    pf::Application::sharedApplication();
    Loads loads;
    auto view = std::make_shared<pf::WebView>(pf::Rect(0, 0, 320, 200));
    view->setFrameLoadDelegate(&loads);
    view->loadURL("http://127.0.0.1:9/page");
    ASSERT_TRUE(loads.failed);
    EXPECT_EQ(loads.failed->failingURL, "http://127.0.0.1:9/page");
    EXPECT_NE(loads.failed->localizedDescription.find("web support is not installed"), std::string::npos);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(view->mainFrameURL(), "");
    bool answered = false;
    view->evaluateWebScript("1", [&](const pf::Value& v) { answered = v.isNil(); });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(pf::HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL("http://127.0.0.1/").empty());
    EXPECT_FALSE(mapped("libQt6WebEngineCore"));
    view->setFrameLoadDelegate(nullptr);
}

TEST(WebEngineLoading, LoadsWithTheFirstViewAndIsAClearErrorWithout)
{
    EXPECT_EQ(runTestChild("WebEngineLoadingChild.TheFirstViewLoadsTheEngine", {}), 0);
    for (const auto& [what, status] : runTestChildWithoutLibrary("WebEngineLoadingChild.WithoutTheEngineLoadsFailWithTheReason", kEngine))
        EXPECT_EQ(status, 0) << what;
}
