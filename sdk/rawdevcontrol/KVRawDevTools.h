// The preview's mouse tools. The hand tool scrolls the picture by a drag; the zoom
// tool zooms in one step at the click (out with Alt) with the clicked point kept
// under the mouse; the multi tool holds a tool per slot and hands each press to the
// slot of the keys held: 0 nothing, 1 Shift, 2 Space, 8 Alt (a slot without a tool
// falls back to slot 0).
#pragma once

#include "platform/Geometry.h"

#include <array>
#include <memory>

namespace pf {
struct Event;
}
class KVRawDevView;

class KVRawDevTool {
public:
    virtual ~KVRawDevTool() = default;
    virtual void mouseDown(KVRawDevView&, pf::Event&) {}
    virtual void mouseDragged(KVRawDevView&, pf::Event&) {}
    virtual void mouseUp(KVRawDevView&, pf::Event&) {}
    // YES when the tool took the key.
    virtual bool keyDown(KVRawDevView&, pf::Event&) { return false; }
    virtual bool keyUp(KVRawDevView&, pf::Event&) { return false; }
};

class KVRawDevHandTool : public KVRawDevTool {
public:
    void mouseDown(KVRawDevView& view, pf::Event& e) override;
    void mouseDragged(KVRawDevView& view, pf::Event& e) override;

private:
    pf::Point last_;
};

class KVRawDevZoomTool : public KVRawDevTool {
public:
    // 0 zooms in (out with Alt), 1 zooms out (in with Alt).
    void setDirection(int direction) { direction_ = direction; }
    int direction() const { return direction_; }
    void mouseDown(KVRawDevView& view, pf::Event& e) override;

private:
    int direction_ = 0;
};

class KVRawDevMultiTool : public KVRawDevTool {
public:
    static constexpr int kSlotPlain = 0, kSlotShift = 1, kSlotSpace = 2, kSlotAlt = 8;
    void setTool_forSlot(const std::shared_ptr<KVRawDevTool>& tool, int slot);
    std::shared_ptr<KVRawDevTool> toolForSlot(int slot) const;
    // The slot a press with these modifier flags goes to (Space as tracked by keys).
    int slotForModifierFlags(uint64_t flags) const;
    void setSpaceIsDown(bool down) { space_ = down; }

    void mouseDown(KVRawDevView& view, pf::Event& e) override;
    void mouseDragged(KVRawDevView& view, pf::Event& e) override;
    void mouseUp(KVRawDevView& view, pf::Event& e) override;
    bool keyDown(KVRawDevView& view, pf::Event& e) override;
    bool keyUp(KVRawDevView& view, pf::Event& e) override;

private:
    std::array<std::shared_ptr<KVRawDevTool>, 9> slots_;
    std::shared_ptr<KVRawDevTool> active_;
    bool space_ = false;
};

// TevIVCreateInstance with the multi-tool and hand-tool identifiers, and the zoom tool.
std::shared_ptr<KVRawDevMultiTool> TevIVCreateMultiTool();
std::shared_ptr<KVRawDevHandTool> TevIVCreateHandTool();
std::shared_ptr<KVRawDevZoomTool> KVCreateRawDevZoomTool();
