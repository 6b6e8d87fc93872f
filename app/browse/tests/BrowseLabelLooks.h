// Looks checks of the tests: the skinned labels under a view read on what is behind
// them and are not cut; a shot of the window for $LUMIO_SHOT_DIR.
#pragma once

#include "app/browse/tests/BrowseTestPictures.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace browsetest {

inline void collectLabels(pf::View& v, std::vector<ZRSkinStaticTextField*>& out)
{
    for (const auto& s : v.subviews()) {
        if (auto* l = dynamic_cast<ZRSkinStaticTextField*>(s.get()); l && !l->isHiddenOrHasHiddenAncestor() &&
                                                                     !l->stringValue().empty())
            out.push_back(l);
        collectLabels(*s, out);
    }
}

inline void expectReadable(pf::View& root, const std::string& where)
{
    std::vector<ZRSkinStaticTextField*> labels;
    collectLabels(root, labels);
    EXPECT_FALSE(labels.empty()) << where;
    const auto ink = ZRSkin::currentTextColor();
    ASSERT_TRUE(ink.has_value());
    for (auto* l : labels) {
        EXPECT_GE(pf::Color::contrastRatio(*ink, TevBackgroundColorBehindView(*l)), 4.5) << where << ": " << l->stringValue();
        EXPECT_LE(std::ceil(l->font().sizeOfString(l->stringValue()).width), l->frame().width() + 1)
            << where << ": \"" << l->stringValue() << "\" is cut";
    }
}

inline void shoot(pf::Window* window, const std::string& name)
{
    for (int i = 0; i < 5; ++i)
        pf::Application::processEvents();
    grabWindow(window, name);
}

} // namespace browsetest
