// Whether text reads in a window as it is painted: the labels, check boxes and radio
// buttons under a view are found in a grab of the window's content, and in each one's
// title area the pixel most unlike the area's commonest colour (its background) must
// contrast with it at least 3 to 1: a title drawn in the style's colour on a skinned
// background it does not know fails.
#pragma once

#include "platform/testing/ContrastRatio.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QHash>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sharingtest {

// The strongest contrast inside the rectangle against the colour found most there.
inline double inkContrastIn(const QImage& shot, const QRect& area)
{
    const QRect r = area.intersected(shot.rect());
    if (r.isEmpty())
        return 0;
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, pf::testing::contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

inline void expectTextReadsIn(const QImage& shot, double contentHeight, pf::View& v, const std::string& where)
{
    for (const auto& sub : v.subviews()) {
        if (sub->isHiddenOrHasHiddenAncestor())
            continue;
        // A disabled control's title is dimmed on purpose.
        if (auto* c = dynamic_cast<pf::Control*>(sub.get()); c && !c->isEnabled())
            continue;
        std::string text;
        double indicator = 0; // the check box's or radio button's own box, left of its title
        if (auto* f = dynamic_cast<pf::TextField*>(sub.get()); f && !f->isEditable())
            text = f->stringValue();
        else if (auto* b = dynamic_cast<pf::Button*>(sub.get());
                 b && (b->buttonType() == pf::ButtonType::Switch || b->buttonType() == pf::ButtonType::Radio)) {
            text = b->title();
            indicator = 22;
        }
        if (!text.empty()) {
            const pf::Rect r = sub->convertRect_toView(sub->bounds(), nullptr);
            const QRect area(int(r.minX() + indicator), int(contentHeight - r.maxY()), int(r.width() - indicator),
                             int(r.height()));
            EXPECT_GE(inkContrastIn(shot, area), 3.0) << where << ": \"" << text << "\" does not read on its background";
        }
        expectTextReadsIn(shot, contentHeight, *sub, where);
    }
}

// The text under root, as the window paints it now.
inline void expectTextReads(pf::Window& window, pf::View& root, const std::string& where)
{
    for (int i = 0; i < 5; ++i)
        pf::Application::processEvents();
    const QImage shot = pf::ui::contentWidgetOf(&window)->grab().toImage();
    expectTextReadsIn(shot, window.contentView()->frame().height(), root, where);
}

} // namespace sharingtest
