// CTevIVImageFileDragTool: the light box's file drag from a pane's picture. A drag
// (not a click) in a pane that shows a file puts the file on a drag pasteboard as a
// path for this process's views ("zrSelectionPathPboardType"), as a pane drag for
// the other panes ("zrLightBoxImageViewPboardType": the pane's token and the path)
// and as a file URI (text/uri-list) for file managers, mail composers and the
// selection boxes, and drags a copy of the picture at 60 % opacity that fits
// 100 x 100 points. The panes give it the Shift position of their multi tool.
#pragma once

#include "platform/ui/Image.h"
#include "sdk/rawdevcontrol/KVRawDevTools.h"

#include <memory>
#include <string>

namespace pf {
class Pasteboard;
}

inline const char* const kZRSelectionPathPboardType = "zrSelectionPathPboardType";

class CTevIVImageFileDragTool : public KVRawDevTool {
public:
    void mouseDown(KVRawDevView& view, pf::Event& e) override;
    void mouseDragged(KVRawDevView& view, pf::Event& e) override;
    void mouseUp(KVRawDevView&, pf::Event&) override { pressed_ = false; }

    // The file of the view's pane, or empty.
    static std::string filePathOfView(KVRawDevView& view);
    // The picture the drag shows; nil without a screen image.
    static pf::ImageRef GetDragImage(KVRawDevView& view);
    // The screen image fitted into 100 x 100 points at the opacity.
    static pf::ImageRef dragImageOfScreenImage(const pf::Image& screen, double opacity);
    // The drag's types for the file of the view; NO without a file.
    static bool writeDragToPasteboard(KVRawDevView& view, const std::shared_ptr<pf::Pasteboard>& pb);
    // Drags started by this tool.
    int dragsStarted() const { return drags_; }

private:
    bool pressed_ = false;
    int drags_ = 0;
};
