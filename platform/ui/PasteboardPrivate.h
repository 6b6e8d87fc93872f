// Internal to the UI layer: the MIME data behind a pasteboard.
#pragma once

#include "platform/ui/Pasteboard.h"

#include <QMimeData>
#include <QPointer>

namespace pf {
struct Pasteboard::Impl {
    bool general = false;
    std::unique_ptr<QMimeData> own; // the contents of a private pasteboard
    long changeCount = 0;
    const QMimeData* read() const;
    QMimeData* write(); // the data to fill (general: published on each change)
    void publish();
    // Takes over a drag's data (the drag owns it afterwards).
    QMimeData* release();
    void adopt(const QMimeData* data); // copies data in (drops)
};
} // namespace pf
