/*
 * Shows a text as an underlined link and hands its address to the workspace on a click.
 * setLinkString_urlString stores both strings unchecked; the check comes in openLink, so a click
 * and a direct call pass through the same test. A failure comes back as a status, which mouseUp
 * turns into an alert.
 */
#include "sdk/ui/ZRLinkView.h"

#include "platform/Workspace.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cctype>

namespace {
bool isWebAddress(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
}
} // namespace

ZRLinkView::ZRLinkView(const pf::Rect& frame) : View(frame) {}

void ZRLinkView::setLinkString_urlString(const std::string& text, const std::string& url) {
    text_ = text;
    url_ = url;
    pf::Size s = pf::Font::systemFontOfSize(0).sizeOfString(text);
    // The width follows the text, while the height can only grow.
    setFrameSize(pf::Size{s.width + 4, std::max(frame().height(), s.height + 2)});
    setNeedsDisplay();
}

pf::Status ZRLinkView::openLink() {
    if (!isWebAddress(url_)) return pf::Status(pf::Error::withMessage("not a web address: " + url_));
    return pf::Workspace::sharedWorkspace().openURL(url_);
}

void ZRLinkView::draw(const pf::Rect&) {
    auto* c = pf::GraphicsContext::current();
    if (!c || text_.empty()) return;
    pf::TextAttributes attrs;
    attrs.color = pf::Color::colorWithSRGBRed(0.1, 0.35, 0.85);
    pf::Rect b = bounds();
    c->drawStringInRect(text_, b, attrs);
    // The underline marks it as a link.
    double w = std::min(b.width(), attrs.font.sizeOfString(text_).width);
    // The underline lies 1.5 points inside the bottom edge, which is maxY in a flipped view.
    double y = isFlipped() ? b.maxY() - 1.5 : b.minY() + 1.5;
    c->setStrokeColor(attrs.color);
    pf::BezierPath line;
    line.moveToPoint(pf::Point{b.minX(), y});
    line.lineToPoint(pf::Point{b.minX() + w, y});
    c->strokePath(line);
}

void ZRLinkView::mouseUp(pf::Event&) {
    if (auto opened = openLink(); !opened)
        ZRAlertDialogController().doAlert(ZRFormatString(ZRAlertDialogController::localized("IDGM_TEV_WEB_PAGE_NOT_OPENED"),
                                                         {url_, opened.errorMessage()}));
}
