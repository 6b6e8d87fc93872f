// The property panel on a generated folder of camera-size JPEGs, in a window of
// 400 x 900 with the details section (histogram and property outline) open:
//   - per thumbnail change: from setThumbnail until the panel's window has drawn,
//     stepping through every file once (the thumbnail's picture loaded beforehand,
//     as the grid has it when the user clicks);
//   - against: reading the same metadata with Exiv2 alone (open, read, walk every
//     Exif, IPTC and XMP value), per file;
//   - the ratio of the two (target: within 3x) and the longest main-thread stall
//     (target: under 100 ms), the stall being the longest single change.
// Usage: bench_propertypanel [count (default 500)] [--size WxH (default 4000x3000)]
//                            [--distinct N (default 20)]
// N distinct pictures are encoded with a camera's Exif; the other files are hard
// links to them, so the reading per file is real while the folder stays small.
#include "app/properties/TevPropertyViewController.h"
#include "app/properties/TevShootingPropViewController.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRSkin.h"

#include <QWidget>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool makeCameraJPEG(const std::string& path, int w, int h, int seed) {
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp) return false;
    for (int y = 0; y < h; ++y) {
        auto* row = bmp->row(y);
        for (int x = 0; x < w; ++x) {
            row[x * 3 + 0] = static_cast<std::uint8_t>((x * 255 / w + seed * 13) & 0xff);
            row[x * 3 + 1] = static_cast<std::uint8_t>((y * 255 / h + seed * 29) & 0xff);
            row[x * 3 + 2] = static_cast<std::uint8_t>(((x + y) * 127 / (w + h) + seed * 7) & 0xff);
        }
    }
    FileSave saver;
    if (saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.9f, false) != 0) return false;
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Tevarne";
        exif["Exif.Image.Model"] = "T1";
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200 + seed);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(40, 10);
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.ExposureProgram"] = uint16_t(3);
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:17 09:00:00";
        image->iptcData()["Iptc.Application2.Keywords"] = "bench";
        image->xmpData()["Xmp.dc.title"] = "Bench picture";
        image->writeMetadata();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::size_t exiv2Alone(const std::string& path) {
    std::size_t n = 0;
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    for (const auto& e : image->exifData()) n += e.print(&image->exifData()).size();
    for (const auto& e : image->iptcData()) n += e.print().size();
    for (const auto& e : image->xmpData()) n += e.print().size();
    return n;
}
} // namespace

int main(int argc, char** argv) {
    int count = 500, w = 4000, h = 3000, distinct = 20;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &w, &h);
        else if (!std::strcmp(argv[i], "--distinct") && i + 1 < argc) distinct = std::max(1, std::atoi(argv[++i]));
        else count = std::max(1, std::atoi(argv[i]));
    }
    pf::Application::sharedApplication();
    auto skin = std::make_shared<ZRSkin>();
    (void)skin->loadDesign("tsb");

    char pattern[] = "/tmp/bench-propertypanel-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const std::string p = dir + "/IMG_" + std::to_string(10000 + i) + ".jpg";
        if (i < distinct) {
            if (!makeCameraJPEG(p, w, h, i)) return 1;
        } else {
            fs::create_hard_link(files[std::size_t(i % distinct)], p);
        }
        files.push_back(p);
    }
    std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs;
    for (const auto& f : files) {
        auto t = TevKV3Thumbnail::thumbnailWithPath(f);
        t->setThumbImage(pf::Image::imageWithSize(pf::Size{160, 120}));
        thumbs.push_back(t);
    }

    pf::UserDefaults defaults("benchpropertypanel", dir + "/settings.plist");
    defaults.setBool_forKey(true, kTevUDPropDetailState);
    for (const char* k : {"TevUDPropMatrialState", "TevUDPropPhotoState", "TevUDPropImageState", "TevUDPropExifState"})
        defaults.setBool_forKey(true, k);
    auto window = pf::Window::windowWithContentRect(pf::Rect(0, 0, 400, 900), pf::TitledWindowMask);
    TevPropertyViewController panel(defaults);
    panel.setVisibleRectUserDefaultsKey("TevUDPropertyVisibleRectBrows");
    panel.view()->setFrame(window->contentView()->bounds());
    window->contentView()->addSubview(panel.view());
    window->orderFront();

    // Warm-up: the libraries and the first file.
    panel.setThumbnail(thumbs[0]);
    pf::Application::processEvents();

    double panelTotal = 0, worst = 0;
    for (std::size_t i = 1; i < thumbs.size(); ++i) {
        const auto start = Clock::now();
        panel.setThumbnail(thumbs[i]);
        pf::ui::widgetOf(window->contentView().get())->repaint();
        pf::Application::processEvents();
        const double t = ms(Clock::now() - start);
        panelTotal += t;
        worst = std::max(worst, t);
    }
    const auto aloneStart = Clock::now();
    std::size_t bytes = 0;
    for (std::size_t i = 1; i < files.size(); ++i) bytes += exiv2Alone(files[i]);
    const double aloneTotal = ms(Clock::now() - aloneStart);
    const double steps = double(thumbs.size() - 1);

    std::printf("property panel, %d files of %dx%d (%d distinct), details open\n", count, w, h, distinct);
    std::printf("  per thumbnail change until drawn: %.2f ms\n", panelTotal / steps);
    std::printf("  Exiv2 alone, same metadata:      %.2f ms (%zu bytes of values)\n", aloneTotal / steps, bytes);
    std::printf("  ratio:                           %.2fx (target within 3x)\n", panelTotal / std::max(aloneTotal, 1e-9));
    std::printf("  longest main-thread stall:       %.1f ms (target under 100 ms)\n", worst);
    window->close();
    fs::remove_all(dir);
    return 0;
}
