// What the light-box benchmarks share: four large gradient JPEGs in a folder of their own,
// and the light box in a window of its own, in the 2 x 2 layout with them placed.
#pragma once

#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxPlugin.h"

#include "platform/RunLoop.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lightboxbench {

inline std::string writePicture(const std::string& dir, int i, int w, int h)
{
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bmp->row(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uint8_t((x * 255) / w);
            row[3 * x + 1] = uint8_t((y * 255) / h);
            row[3 * x + 2] = uint8_t(((x ^ y) + i * 40) & 0xFF);
        }
    }
    const std::string path = dir + "/p" + std::to_string(i) + ".jpg";
    FileSave save;
    save.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.85f, false);
    return path;
}

struct LightBox {
    std::string dir;
    std::shared_ptr<ZRLightBoxPlugin> plugin;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::View> view;
    pf::Rect frame{0, 0, 1600, 1000};

    // Four w x h pictures placed in the 2 x 2 layout of a light box in a window of its own.
    LightBox(const char* name, int w, int h)
    {
        pf::RunLoop::ensureApplication();
        std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
        dir = ::mkdtemp(tmpl.data());
        std::vector<std::string> paths;
        for (int i = 0; i < 4; ++i)
            paths.push_back(writePicture(dir, i, w, h));
        plugin = std::make_shared<ZRLightBoxPlugin>();
        plugin->init();
        window = std::make_shared<pf::Window>(frame, 0);
        view = plugin->initPluginWithFrame_andPath_parentObj(frame, std::nullopt, nullptr);
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
        plugin->container()->setDivideMode(22);
        plugin->container()->setImagePaths(paths);
    }
    ~LightBox()
    {
        plugin->pluginWillFinish();
        view->removeFromSuperview();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

} // namespace lightboxbench
