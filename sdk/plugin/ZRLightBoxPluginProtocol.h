// ZRLightBoxPluginProtocol: what the browse window asks of the light box function
// after it moved the property or selection-box pane into or out of the function's
// split view: the function's tool buttons show the new state.
#pragma once

class ZRLightBoxPluginProtocol {
public:
    virtual ~ZRLightBoxPluginProtocol() = default;
    virtual void checkAndChangePropertyToolButton() = 0;
    virtual void checkAndChangeSelectionBoxToolButton() = 0;
};
