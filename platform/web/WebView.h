// WebView: a view showing a web page (Qt WebEngine behind it).
#pragma once

#include "platform/ui/View.h"

namespace pf {

class WebView : public View {
public:
    explicit WebView(const Rect& frame = Rect());
    ~WebView() override;
    std::string className() const override { return "WebView"; }
};

} // namespace pf
