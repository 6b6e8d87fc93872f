// ZRLightBoxContainer: what the host asks of the light box function's container
// view (ZRPlugin::containerView) when the user deletes while the light box shows
// full screen. A container view that does not derive from it answers nothing.
#pragma once

#include <string>

class ZRLightBoxContainer {
public:
    virtual ~ZRLightBoxContainer() = default;
    virtual bool isFullScreenMode() const = 0;
    // Takes the file out of the light box's panes (the file itself stays); YES when
    // it was shown there.
    virtual bool removeFromLightBox(const std::string& path) = 0;
};
