// ZRSelectionBoxController: the two selection boxes A and B of the browse window,
// a pane beside the thumbnails. The boxes' file lists and their thumbnail views
// come with the selection-box work; until then the pane is empty and both boxes
// hold nothing.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>
#include <string>
#include <vector>

class TevKV3View;
namespace pf { class View; }

class ZRSelectionBoxController : public pf::Object {
public:
    // A new controller; the argument is not used.
    static std::shared_ptr<ZRSelectionBoxController> selectionBoxController(pf::Object* owner);
    ZRSelectionBoxController();
    std::string className() const override { return "ZRSelectionBoxController"; }

    pf::View* getSelectionBoxPaneView() const;
    void setRawJpegUseJpegAsMain(bool on) { jpegAsMain_ = on; }
    bool rawJpegUseJpegAsMain() const { return jpegAsMain_; }
    void setCreateRawJpegGroups(bool on) { rawJpegGroups_ = on; }
    bool createRawJpegGroups() const { return rawJpegGroups_; }
    // The paths held by box 1 (A) or 2 (B).
    std::vector<std::string> pathsOfBox(int which) const;

    // ---- Removal from a box (ZRSelectionBoxControllerUnregister.cpp)
    // Removes the paths from box 1 (A) or 2 (B): from its virtual folder in one
    // catalogue write, then posts "zrSelectionBoxRemoveNotification" {"which",
    // "paths"} and "zrSelectionBoxFilesHadBeenChanged" {"which"}, object the
    // controller. An empty array or another box number does nothing.
    void unregistFilesByPath_fromWhich(const std::vector<std::string>& paths, int which);

private:
    std::shared_ptr<TevKV3View> pane_;
    bool jpegAsMain_ = false, rawJpegGroups_ = false;
};
