#include "frameworks/map/TevMapViewController.h"

#include "platform/ui/View.h"

TevMapViewController::TevMapViewController() : view_(std::make_shared<pf::View>(pf::Rect(0, 0, 400, 300)))
{
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
}

TevMapViewController::~TevMapViewController() = default;
