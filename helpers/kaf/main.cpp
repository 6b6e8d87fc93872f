// Kaf: the camera-control program of TEVARNE Lumio 3 (Resources/Kaf.app/Kaf).
//
//   Kaf [--model <camera model> --port <port>]
//
// Shows the cameras libgphoto2 detects, and the one named (a folder camera:
// --model "Directory Browse" --port disk:<folder>); the chosen camera's settings can
// be changed, and Capture copies a picture taken on request into the Pictures folder.
// Kaf ends when its window closes.
#include "helpers/kaf/KafWindowController.h"

#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

struct KafDelegate : pf::ApplicationDelegate {
    std::optional<bool> applicationShouldTerminateAfterLastWindowClosed(pf::Application&) override { return true; }
};

int usage()
{
    std::fprintf(stderr, "usage: Kaf [--model <camera model> --port <port>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    KafCameraEntry named;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--model" && i + 1 < argc)
            named.model = argv[++i];
        else if (a == "--port" && i + 1 < argc)
            named.port = argv[++i];
        else
            return usage();
    }
    if (named.model.empty() != named.port.empty())
        return usage();

    pf::Application& app = pf::Application::sharedApplication();
    KafDelegate delegate;
    app.setApplicationDelegate(&delegate);
    if (auto bundle = pf::Bundle::mainBundle())
        if (auto loaded = ZRLocalize::localizeObject(bundle->resourcePath() + "/localizeStrings.tlc"); !loaded)
            std::fprintf(stderr, "Kaf: %s\n", loaded.errorMessage().c_str());
    // The application's skin design.
    auto skin = std::make_shared<ZRSkin>();
    const std::string design = pf::UserDefaults::standardUserDefaults().stringForKey("TevUDSkinDesign");
    if (skin->loadDesign(design.empty() ? "tsb" : design))
        skin->notifySkinIsChanged();

    std::vector<KafCameraEntry> cameras = KafCamera::detectCameras();
    if (!named.model.empty() && std::find(cameras.begin(), cameras.end(), named) == cameras.end())
        cameras.insert(cameras.begin(), named);
    KafWindowController window(cameras, pf::folderPath(pf::FolderKind::Pictures));
    window.showWindow();
    return app.run();
}
