/*
 * Gives push and pop-up buttons a face that is just a skin icon. Both pass their key, bounds and
 * enabled state to one shared function that picks, centres and draws the image.
 */
#include "sdk/ui/TevPropPushButton.h"

#include "platform/ui/GraphicsContext.h"
#include "sdk/core/ZRLocalize.h"

std::string TevLocalizedText(const std::string& id) {
    // Without a localizer or an entry for the id, the id itself is returned as the text.
    if (auto* l = ZRLocalize::getLocalizeObject(); l && l->hasLocalizedString(id)) return l->getLocalizedStringWithReplaceEscape(id);
    return id;
}

void TevDrawPropIcon(const std::string& key, const pf::Rect& b, bool enabled) {
    auto* gc = pf::GraphicsContext::current();
    auto skin = ZRSkin::currentSkin();
    if (!gc || !skin || key.empty()) return;
    pf::ImageRef img;
    if (!enabled) img = skin->imageForSkinKey(key + "_DISABLE");
    // Must be settled before the fallback fills img: a disabled button is dimmed to 0.35 only when
    // it has no "_DISABLE" image of its own.
    const bool faded = !enabled && !img;
    if (!img) img = skin->imageForSkinKey(key);
    if (!img) return;
    const pf::Size s = img->size();
    // Each axis is limited separately, and smaller icons keep their size: 16 x 16 in 28 x 22 is
    // drawn at offset (6, 3).
    const double w = std::min(s.width, b.width()), h = std::min(s.height, b.height());
    const pf::Rect at(b.minX() + (b.width() - w) / 2, b.minY() + (b.height() - h) / 2, w, h);
    gc->drawImage(*img, at, pf::Rect(), pf::CompositingOperation::SourceOver, faded ? 0.35 : 1.0);
}

TevPropPushButton::TevPropPushButton(const pf::Rect& frame) : pf::Button(frame) {
    setTitle("");
    setBordered(false);
}

void TevPropPushButton::setToolTipID(const std::string& id) { setToolTip(TevLocalizedText(id)); }

void TevPropPushButton::draw(const pf::Rect&) { TevDrawPropIcon(iconKey_, bounds(), isEnabled()); }

TevPropPopupButton::TevPropPopupButton(const pf::Rect& frame, bool pullsDown) : pf::PopUpButton(frame, pullsDown) {}

// The base class's draw is not called, so the icon is all that gets painted.
void TevPropPopupButton::draw(const pf::Rect&) { TevDrawPropIcon(iconKey_, bounds(), isEnabled()); }
