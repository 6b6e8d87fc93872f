// A private settings file, the English table and a browse window made as the
// application delegate makes it.
#pragma once

#include "app/browse/ZRBrowsWindowController.h"
#include "platform/UserDefaults.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace browsetest {

class BrowseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/browsetest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        reloadDefaults();
    }
    void TearDown() override {
        defaults_.reset();
        std::filesystem::remove_all(dir_);
    }

    pf::UserDefaults& defaults() { return *defaults_; }
    const std::string& tempDir() const { return dir_; }
    // Reads the settings file anew, as the next start does. The window opens on the
    // test's own folder unless a test names another.
    void reloadDefaults() {
        if (defaults_) defaults_->synchronize();
        defaults_ = std::make_unique<pf::UserDefaults>("browsetest", dir_ + "/settings.plist");
        if (defaults_->objectForKey("zrBWOpenDirPathKey").isNil())
            defaults_->setObject_forKey(pf::Value(dir_), "zrBWOpenDirPathKey");
    }
    void resetDefaults() {
        defaults_.reset();
        std::filesystem::remove(dir_ + "/settings.plist");
        reloadDefaults();
    }
    std::shared_ptr<ZRBrowsWindowController> makeWindow(const pf::Rect& frame = pf::Rect(0, 0, 1200, 800)) {
        auto c = ZRBrowsWindowController::controllerWithWindowNibName("ZRBrowsWindow", defaults_.get());
        c->initWindowWithFrame(frame);
        c->setupBrowseWindow();
        return c;
    }

private:
    std::string dir_;
    std::unique_ptr<pf::UserDefaults> defaults_;
};

} // namespace browsetest
