// Small real pictures for the browse-window tests, and screenshots on request.
#pragma once

#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"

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

// The window's content as drawn; written to $LUMIO_SHOT_DIR/<name>.png when that is set.
inline QImage grabWindow(pf::Window* window, const std::string& name) {
    QImage shot = pf::ui::contentWidgetOf(window)->grab().toImage();
    if (const char* out = std::getenv("LUMIO_SHOT_DIR")) shot.save(QString::fromStdString(std::string(out) + "/" + name + ".png"));
    return shot;
}

} // namespace browsetest
