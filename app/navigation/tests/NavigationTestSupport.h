// Helpers of the navigation tests: a private settings folder and temporary
// folders per process, the English table, the GUI application, and a browse
// window stand-in that records what the navigation asked of it.
#pragma once

#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/TevSourceListWindow.h"

#include "platform/RunLoop.h"
#include "platform/testing/TempFolders.h"
#include "platform/ui/Application.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace navtest {

// Tests compare paths as strings, so links in the temporary path are resolved once here. An empty
// result means that the folder could not be made; it is passed on as it is, because canonical()
// would throw for it.
inline std::string makeTempDir(const char* tag = "nav") {
    const std::string made = pf::testing::makeFolderRemovedAtExit(std::string("lumio-") + tag);
    return made.empty() ? made : std::filesystem::canonical(made).string();
}

// A memory card's tree: the folder `name` in `parent` with "DCIM/100LUMIO"; answers its path.
inline std::string makeCardFolder(const std::string& parent, const std::string& name) {
    const std::string card = parent + "/" + name;
    std::error_code ec;
    // Errors go to ec instead of being thrown, and the caller sees them as an empty path. Folders
    // that are already there are no error, so a repeated call answers the same card.
    std::filesystem::create_directories(card + "/DCIM/100LUMIO", ec);
    return ec ? std::string() : card;
}

// Settings of this process only; the English table; the application object.
inline void setUpProcess() {
    // The initializer of a function-level static runs once, so each fixture may call this freely
    // and the tests of a process share one settings folder.
    static bool done = [] {
        std::string home = makeTempDir("home");
        // The final 1 replaces a value already in the environment; otherwise the tests would work
        // on the real settings of the user. It has to happen before the settings are first used.
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        std::filesystem::create_directories(home + "/config");
        std::filesystem::create_directories(home + "/data");
        // The environment variable wins over the bundle folder fixed at build time, so the tests
        // can run against a bundle elsewhere.
        const char* bundle = std::getenv("LUMIO_BUNDLE_PATH");
        std::string table = std::string(bundle ? bundle : LUMIO_BUILD_BUNDLE_DIR) + "/Resources/localizeStrings.tlc";
        // A missing table is reported as a failure, but the setup goes on and is not tried again
        // by later calls.
        EXPECT_TRUE(ZRLocalize::localizeObject(table).ok()) << table;
        pf::Application::sharedApplication();
        return true;
    }();
    (void)done;
}

// Needs setUpProcess() first, since the table it reads is loaded there.
inline std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// Missing parents are made on the way: "src/inner" alone also creates src.
inline void makeFolders(const std::string& root, const std::vector<std::string>& relative) {
    for (const auto& r : relative) std::filesystem::create_directories(root + "/" + r);
}

// Replaces the content of an existing file. The folder must be there already, as a stream creates
// the file but no folders.
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs the main run loop in slices of 20 ms until the condition holds, so work handed to the main
// thread gets done while the test waits. The condition is tested before the first slice and once
// more after the deadline, because it may have come true in the last one.
inline bool spinUntil(const std::function<bool()>& done, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        pf::RunLoop::mainRunLoop().runForTimeInterval(0.02);
    }
    return true;
}

// The browse window as the navigation sees it: shows browse views, records folder
// and virtual-folder requests.
class FakeBrowseWindow : public TevSourceListWindow {
public:
    TevBrowseExtensionRef current;
    std::vector<std::string> shownViews;   // class names, in order of show
    std::vector<std::string> thumbFolders; // doChangeToThumbBrowsMode calls
    std::vector<std::string> goneTo;       // goToDirectory calls
    std::vector<long> goneToVirtual;
    std::vector<std::pair<std::string, std::string>> replaced;
    std::string lastPath;
    // When false, showBrowseExtension() refuses and records nothing, like a window that is not up
    // yet.
    bool ready = true;
    bool allowSelectionChange = true;
    bool shift = false;
    int stackClears = 0;

    void setBrowseExtension(const TevBrowseExtensionRef& view) override {
        // Setting the current view again must not hide it. A different view hides the old one but
        // is not shown itself; that takes a separate showBrowseExtension().
        if (view == current) return;
        if (current) current->hide();
        current = view;
    }
    bool showBrowseExtension() override {
        if (!ready || !current) return false;
        // Noted before show() is called and without comparing to the last entry, so showing the
        // same view twice gives two entries. The tests count on this to see a view shown afresh.
        shownViews.push_back(current->className());
        return current->show();
    }
    TevBrowseExtensionRef browseExtension() override { return current; }
    bool isReady() override { return ready; }
    void setLastSelectedPath(const std::string& p) override { lastPath = p; }
    std::string lastSelectedPath() override { return lastPath; }
    void doChangeToThumbBrowsMode(const std::string& p) override { thumbFolders.push_back(p); }
    void clearDocumentViewStateStack() override { ++stackClears; }
    bool canSelectAnotherThumbnail() override { return allowSelectionChange; }
    bool goToDirectory(const std::string& p) override {
        // The request is recorded even when the path is no folder and the answer is false.
        goneTo.push_back(p);
        return std::filesystem::is_directory(p);
    }
    bool goToVirtualFolder(long k) override {
        goneToVirtual.push_back(k);
        return k == 4;
    }
    void replaceDirPathFrom_to(const std::string& f, const std::string& t) override { replaced.emplace_back(f, t); }
    bool pressedShiftKey() override { return shift; }
};

// A browse view that records the hooks it got.
class RecordingView : public TevBrowseExtension {
public:
    explicit RecordingView(std::string cls) : cls_(std::move(cls)) {}
    std::string className() const override { return cls_; }
    bool show() override { ++shows; return true; }
    bool hide() override { ++hides; return true; }
    int shows = 0, hides = 0;

private:
    std::string cls_;
};

inline void registerRecordingViews() {
    for (const char* cls : {"TevBrowseExtensionLastImport", "TevBrowseExtensionImporting", "TevBrowseExtensionFavorite", "TevBrowseExtensionUploadFlag",
                            "TevBrowseExtensionUploadTask", "TevBrowseExtensionAlbums", "TevBrowseExtensionPhotos", "TevBrowseExtensionPeoples",
                            "TevBrowseExtensionExportJob", "TevBrowseExtensionCapture", "TevBrowseExtensionGuide"}) {
        std::string name = cls;
        // The maker copies the name because it runs long after the loop, whenever the source list
        // first needs that view.
        TevSourceList::registerBrowseExtensionMaker(name, [name] { return std::make_shared<RecordingView>(name); });
    }
}

} // namespace navtest
