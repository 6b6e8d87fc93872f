// The thumbnail grid of a benchmark: a window whose scroll view holds a document view
// with one thumbnail view of 160-point cells showing their dates.
#pragma once

#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3LayoutManager.h"

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <memory>

namespace bench {

struct ThumbnailHost {
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::ScrollView> scroll;
    std::shared_ptr<TevKV3DocumentView> doc;
    std::shared_ptr<TevKV3ThumbnailView> view;

    // showFormat: the cells show the files' formats too.
    ThumbnailHost(double w, double h, bool showFormat = false)
    {
        window = std::make_shared<pf::Window>(pf::Rect(0, 0, w, h), 0);
        scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, w, h));
        scroll->setHasVerticalScroller(true);
        const double dw = w - pf::ScrollView::scrollerWidth();
        doc = std::make_shared<TevKV3DocumentView>(pf::Rect(0, 0, dw, h));
        doc->addLayoutManager(std::make_shared<TevKV3LayoutManager>(1));
        doc->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
        view = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, dw, h));
        view->setThumbnailSize(pf::Size{160, 160});
        view->setNeedDisplayDate(true);
        if (showFormat)
            view->setNeedDisplayFormat(true);
        doc->addSubview(view);
        scroll->setDocumentView(doc);
        window->setContentView(scroll);
        window->orderFront();
    }
    void relayout()
    {
        doc->layoutSubviewsWithLayoutManager();
        doc->expandToVisibleAllSubviews();
        doc->layoutSubviewsWithLayoutManager();
    }
};

// One pass of the main loop: a millisecond of its run loop, then the window's events.
// (It waits as an idle application does, so the bench's own polling takes no core
// from the workers; a wait is rounded up by a millisecond at most.)
inline void pump()
{
    pf::RunLoop::currentRunLoop().runForTimeInterval(0.001);
    pf::Application::processEvents();
}

} // namespace bench
