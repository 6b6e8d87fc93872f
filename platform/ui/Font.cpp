/*
 * Measures text by building a QFont from a Font's fields and asking QFontMetricsF about it. The
 * measuring methods go through toQFont on every call and cache nothing, so a changed field takes
 * effect at once. GraphicsContext draws with toQFont as well, which keeps measured and drawn text
 * in step.
 */
#include "platform/ui/Font.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContextPrivate.h"

#include <QApplication>
#include <QFontMetricsF>

#include <cmath>

namespace pf {

QFont toQFont(const Font& f) {
    // Qt's fonts need an application object, so the shared one is asked for first.
    Application::sharedApplication();
    QFont q = f.familyName.empty() ? QApplication::font() : QFont(QString::fromStdString(f.familyName));
    q.setPointSizeF(f.pointSize > 0 ? f.pointSize : Font::systemFontSize());
    q.setBold(f.bold);
    q.setItalic(f.italic);
    return q;
}

double Font::widthOfString(const std::string& text) const {
    return QFontMetricsF(toQFont(*this)).horizontalAdvance(QString::fromStdString(text));
}

Size Font::sizeOfString(const std::string& text) const {
    QFontMetricsF fm(toQFont(*this));
    return Size{fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

double Font::heightOfString_forWidth(const std::string& text, double width) const {
    QFontMetricsF fm(toQFont(*this));
    // The huge height leaves the width as the only limit on the wrapped text.
    QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, QString::fromStdString(text));
    return r.height();
}

double Font::ascender() const { return QFontMetricsF(toQFont(*this)).ascent(); }
double Font::descender() const { return -QFontMetricsF(toQFont(*this)).descent(); }
double Font::lineHeight() const { return QFontMetricsF(toQFont(*this)).height(); }

std::string Font::truncatedString(const std::string& text, double maxWidth) const {
    QFontMetricsF fm(toQFont(*this));
    return fm.elidedText(QString::fromStdString(text), Qt::ElideRight, maxWidth).toStdString();
}

double Font::fittingPointSize(const std::string& text, double maxWidth, double minSize) const {
    Font f = *this;
    // Tries sizes downwards in half points: 13, 12.5, 12 and so on. If none fits, the answer is
    // minSize, at which the text may still be too wide.
    for (double s = pointSize; s >= minSize; s -= 0.5) {
        f.pointSize = s;
        if (f.widthOfString(text) <= maxWidth) return s;
    }
    return minSize;
}

} // namespace pf
