#include "platform/web/WebView.h"

namespace pf {

WebView::WebView(const Rect& frame) : View(frame) {}
WebView::~WebView() = default;

} // namespace pf
