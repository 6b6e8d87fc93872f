// TevPropSubViewController: a pane of the property panel. The panel makes a new
// pane at every refresh, gives it the thumbnail, stacks its view and keeps at most
// one pane expanded. A pane with a header posts
// "TevPropertyViewControllerPropHeaderStateChanged" (object: the pane, user info
// {"TevPropertyViewControllerPropHeaderState": the new state}) when the user opens
// or closes it; setExpanded(NO) from the panel collapses it the same way.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <string>

namespace pf {
class View;
}
class TevKV3Thumbnail;

inline const char* const kTevPropertyViewControllerPropHeaderStateChanged = "TevPropertyViewControllerPropHeaderStateChanged";
inline const char* const kTevPropertyViewControllerPropHeaderState = "TevPropertyViewControllerPropHeaderState";
inline const char* const kTevPropViewContorllerRequestLoadMap = "kTevPropViewContorllerRequestLoadMap";

class TevPropSubViewController : public pf::Object {
public:
    // The pane's view, built on first use.
    virtual std::shared_ptr<pf::View> view() = 0;
    virtual const std::shared_ptr<TevKV3Thumbnail>& thumbnail() const = 0;
    virtual void setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& thumbnail) = 0;
    virtual bool expanded() const { return false; }
    virtual void setExpanded(bool) {}
    // Sent before the panel throws its panes away.
    virtual void willRefresh() {}
    // Sent once the shared map page has loaded.
    virtual void mapDidLoad() {}

    // Posts the header notification for this pane.
    void postHeaderStateChanged(bool expanded);
};
