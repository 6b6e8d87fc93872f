/*
 * Turns one left-button drag in a pane's view into one file drag. mouseDown arms the tool, and the
 * first left drag after it disarms it, builds the reduced picture and fills a freshly named
 * pasteboard. The drag reaches the view only when both the picture and the file path were
 * available. The static helpers keep no state, so the armed flag and the drag counter are all that
 * lasts between events.
 */
#include "plugins/lightbox/CTevIVImageFileDragTool.h"

#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/rawdevcontrol/KVRawDevView.h"

void CTevIVImageFileDragTool::mouseDown(KVRawDevView&, pf::Event&)
{
    pressed_ = true;
}

void CTevIVImageFileDragTool::mouseDragged(KVRawDevView& view, pf::Event& e)
{
    // One drag per press, and only from a drag of the left button.
    if (!pressed_ || e.type != pf::Event::Type::LeftMouseDragged)
        return;
    // Disarmed before the checks below, so a drag that finds no picture or no file is not tried
    // again on each further mouse move.
    pressed_ = false;
    auto image = GetDragImage(view);
    auto pb = pf::Pasteboard::pasteboardWithUniqueName();
    if (!image || !writeDragToPasteboard(view, pb))
        return;
    ++drags_;
    view.dragPasteboard(pb, image, pf::DragOperationEvery);
}

std::string CTevIVImageFileDragTool::filePathOfView(KVRawDevView& view)
{
    if (auto* d = view.delegate())
        return d->tool_ofEditViewNeedFilePath(view).value_or("");
    return {};
}

pf::ImageRef CTevIVImageFileDragTool::dragImageOfScreenImage(const pf::Image& screen, double opacity)
{
    const pf::Size s = screen.size();
    pf::Rect fit;
    if (s.width <= 0 || s.height <= 0 || TevIP2_CalcInscribeRect(s.width, s.height, pf::Rect(0, 0, 100, 100), &fit) != kTevOK)
        return nullptr;
    // Whole points: a 6000 x 4000 screen image fits as 100 x 66.7 and becomes 100 x 67. A very
    // long strip whose short side rounds to 0 gives no picture.
    const pf::Size d(std::round(fit.width()), std::round(fit.height()));
    if (d.width < 1 || d.height < 1)
        return nullptr;
    auto image = pf::Image::imageWithSize(d);
    image->lockFocus();
    if (auto* gc = pf::GraphicsContext::current())
        gc->drawImage(screen, pf::Rect(pf::Point(), d), pf::Rect(), pf::CompositingOperation::SourceOver, opacity);
    image->unlockFocus();
    return image;
}

pf::ImageRef CTevIVImageFileDragTool::GetDragImage(KVRawDevView& view)
{
    auto screen = view.screenImage();
    return screen ? dragImageOfScreenImage(*screen, 0.6) : nullptr;
}

bool CTevIVImageFileDragTool::writeDragToPasteboard(KVRawDevView& view, const std::shared_ptr<pf::Pasteboard>& pb)
{
    const std::string path = filePathOfView(view);
    if (!pb || path.empty())
        return false;
    ZRLightBoxDividedView* pane = nullptr;
    // The nearest enclosing pane is taken; a view outside a pane still drags its file, without the
    // pane type.
    for (pf::View* v = view.superview(); v && !pane; v = v->superview())
        pane = dynamic_cast<ZRLightBoxDividedView*>(v);
    std::vector<std::string> types{kZRSelectionPathPboardType};
    if (pane)
        types.push_back(kZRLightBoxImageViewPboardType);
    types.push_back(pf::kPasteboardTypeFilenames);
    pb->declareTypes(types);
    pb->setPropertyList_forType(pf::Value(path), kZRSelectionPathPboardType);
    if (pane)
        pb->setPropertyList_forType(pf::Value(pf::Dictionary{{kZRLightBoxImageViewAddressKey, int64_t(pane->dragToken())},
                                                             {kZRLightBoxImageViewPathKey, path}}),
                                    kZRLightBoxImageViewPboardType);
    return pb->setFilenames({path});
}
