// Layout checks of tests that look at a window as a user would: shown controls side
// by side never overlap, and every label and button title fits its control.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <string>

namespace pf::testing {

inline void expectFits(pf::View& v, const std::string& where) {
    // Shown controls side by side never overlap.
    const auto& subs = v.subviews();
    for (std::size_t i = 0; i < subs.size(); ++i)
        for (std::size_t j = i + 1; j < subs.size(); ++j) {
            if (subs[i]->isHidden() || subs[j]->isHidden()) continue;
            const pf::Rect a = subs[i]->frame(), b = subs[j]->frame();
            const bool apart = a.maxX() <= b.minX() || b.maxX() <= a.minX() || a.maxY() <= b.minY() || b.maxY() <= a.minY();
            EXPECT_TRUE(apart) << where << ": " << subs[i]->className() << " " << i << " and " << subs[j]->className() << " " << j;
        }
    for (const auto& sub : v.subviews()) {
        if (auto* f = dynamic_cast<pf::TextField*>(sub.get()); f && !f->isEditable() && !f->stringValue().empty()) {
            EXPECT_LE(f->font().sizeOfString(f->stringValue()).width, f->frame().width() - 4) << where << ": " << f->stringValue();
        }
        if (auto* b = dynamic_cast<pf::Button*>(sub.get()); b && !b->isHidden()) {
            const double room = b->frame().width() - (b->title().empty() ? 0 : 16);
            EXPECT_LE(b->font().sizeOfString(b->title()).width, room) << where << ": " << b->title();
        }
        expectFits(*sub, where);
    }
}

} // namespace pf::testing
