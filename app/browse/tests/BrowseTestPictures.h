// Small real pictures for the browse-window tests, and screenshots on request.
#pragma once

#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"

#include <QFile>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace browsetest {

// A grey JPEG of w by h pixels.
inline bool writeTestJPEG(const std::string& path, int w = 64, int h = 48, std::uint8_t shade = 120) {
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp) return false;
    for (int y = 0; y < h; ++y) std::fill(bmp->row(y), bmp->row(y) + w * 3, shade);
    FileSave saver;
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.9f, false) == 0;
}

// A JPEG of w by h pixels of noise (it barely compresses), the same for the same seed.
inline bool writeNoiseJPEG(const std::string& path, int w, int h, std::uint32_t seed) {
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) {
            seed = seed * 1664525u + 1013904223u;
            bmp->row(y)[x] = std::uint8_t(seed >> 24);
        }
    FileSave saver;
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.95f, false) == 0;
}

// True when the file is a JPEG that decodes and ends with its end-of-image marker.
inline bool isWholeJPEG(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 4 || !bytes.startsWith("\xFF\xD8") || !bytes.endsWith("\xFF\xD9")) return false;
    return !QImage::fromData(bytes, "JPEG").isNull();
}

// The window's content as drawn; written to $LUMIO_SHOT_DIR/<name>.png when that is set.
inline QImage grabWindow(pf::Window* window, const std::string& name) {
    QImage shot = pf::ui::contentWidgetOf(window)->grab().toImage();
    if (const char* out = std::getenv("LUMIO_SHOT_DIR")) shot.save(QString::fromStdString(std::string(out) + "/" + name + ".png"));
    return shot;
}

} // namespace browsetest
