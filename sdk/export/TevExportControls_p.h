// Small helpers shared by the export commands' windows.
#pragma once

#include "platform/ui/TextField.h"
#include "sdk/core/ZRLocalize.h"

#include <memory>
#include <string>

namespace tevexport {

// The text of an ID; an ID the table lacks shows as itself, so that pop-up items stay apart.
inline std::string text(const std::string& id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc && loc->hasLocalizedString(id) ? loc->getLocalizedStringWithReplaceEscape(id) : id;
}

inline std::shared_ptr<pf::TextField> label(const pf::Rect& frame, const std::string& title)
{
    auto f = std::make_shared<pf::TextField>(frame);
    f->setEditable(false);
    f->setBezeled(false);
    f->setStringValue(title);
    return f;
}

} // namespace tevexport
