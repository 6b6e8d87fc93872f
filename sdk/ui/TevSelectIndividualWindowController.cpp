/*
 * Pops up a borderless list of persons and action rows and reports the picked row to the delegate.
 * Each popup call runs build, which reads the catalogue again and makes new rows, then places the
 * window and shows it. A picked row first sends its own notice and then calls close, which sends
 * the closing notice before the window goes. The object must be owned by a shared_ptr, since the
 * rows hold weak references to it and close takes a strong one.
 */
#include "sdk/ui/TevSelectIndividualWindowController.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

struct Person {
    std::uint64_t id = 0;
    std::string name;
    pf::ImageRef face;
};

// The catalogue's persons by name, each with its face.
std::vector<Person> listPersons()
{
    std::vector<Person> out;
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    // Without the face manager the list is empty, and the chooser still shows its action rows.
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK)
        return out;
    TevDB4RecordArray<ITevDB4IndividualDBRecord> list;
    if (faces->GetIndividualList(1, &list, 2) == kTevDB4_OK)
        for (std::uint32_t i = 0; i < list.count; ++i) {
            if (!list.records[i])
                continue;
            Person p;
            list.records[i]->GetIndividualID(&p.id);
            list.records[i]->GetName(&p.name);
            pf::Data image;
            // A missing or empty image is no error: the person is listed with the name alone.
            if (faces->GetIndividualImage(p.id, 2, &image) == kTevDB4_OK && !image.empty())
                p.face = pf::Image::imageWithData(image);
            out.push_back(std::move(p));
        }
    // Runs whether or not the listing succeeded, once the records have been read.
    TevDB4ClearRecordArray(&list);
    // Names compare by byte value, so capitals come before small ASCII letters. Persons with equal
    // names keep the catalogue's order.
    std::stable_sort(out.begin(), out.end(), [](const Person& a, const Person& b) { return a.name < b.name; });
    return out;
}

} // namespace

TevSelectIndividualWindowController::TevSelectIndividualWindowController() = default;

TevSelectIndividualWindowController::~TevSelectIndividualWindowController()
{
    if (window_) {
        // The delegate goes first, so that taking the window down cannot call windowDidResignKey
        // on an object being destroyed, where shared_from_this no longer works.
        window_->setDelegate(nullptr);
        window_->orderOut();
    }
}

void TevSelectIndividualWindowController::build()
{
    items_.clear();
    unselectButton_.reset();
    addButton_.reset();
    deleteButton_.reset();
    // The rows are kept in items_, so a strong reference in their handlers would form a cycle and
    // the chooser would never be freed.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TevSelectIndividualWindowController>(weak.lock()); };
    auto row = [&](const std::string& title, pf::ImageRef image, std::function<void(TevSelectIndividualWindowController&)> act) {
        auto b = std::make_shared<pf::Button>(pf::Rect(0, 0, kWidth, kRowHeight));
        b->setFont(ZRSkin::controlFont());
        b->setTitle(title);
        if (image && image->size().width > 0 && image->size().height > 0) {
            // Scales the longer side to 30, the row height less 6, keeping the proportions: 60 x
            // 40 has k = 0.5 and becomes 30 x 20. Smaller images are enlarged.
            const double k = (kRowHeight - 6) / std::max(image->size().width, image->size().height);
            b->setImage(image->scaledToSize(pf::Size(image->size().width * k, image->size().height * k)));
        }
        b->setHandler([self, act](pf::Control&) {
            if (auto me = self())
                act(*me);
        });
        // Rows are laid out in the order they are added, so the order of the calls below is the
        // order on screen, top first.
        items_.push_back(b);
        return b;
    };
    if (visibleUnselect_)
        unselectButton_ = row(text("IDGZ_KL3_UNSELECT_PERSON"), nullptr, [](TevSelectIndividualWindowController& me) {
            auto keep = me.shared_from_this();
            if (me.delegate_)
                me.delegate_->selectIndividualWindowControllerUnselectItem(me);
            me.close();
        });
    for (const Person& p : listPersons()) {
        // The ID and name are captured by value because the list of persons is gone after this
        // loop, long before a click.
        auto b = row(p.name, p.face, [id = p.id, name = p.name](TevSelectIndividualWindowController& me) {
            me.choose(id, name);
        });
        b->setTag(long(p.id));
    }
    if (visibleAdd_)
        addButton_ = row(text("IDGZ_KL3_NEW_PERSON"), nullptr, [](TevSelectIndividualWindowController& me) {
            auto keep = me.shared_from_this();
            if (me.delegate_)
                me.delegate_->selectIndividualWindowControllerSelectedCreateNewIndividual(me);
            me.close();
        });
    if (visibleDelete_) {
        auto* loc = ZRLocalize::getLocalizeObject();
        // The title names the person only when a name is set and a localisation object exists;
        // otherwise it is the plain text.
        const std::string title =
            deleteName_.empty() || !loc
                ? text("IDGZ_KL3_DELETE_FACE")
                : ZRFormatString(loc->getLocalizedStringWithReplaceEscape("IDGZ_KL3_DELETE_FACE_OF_PERSON"), {deleteName_});
        deleteButton_ = row(title, nullptr, [](TevSelectIndividualWindowController& me) {
            auto keep = me.shared_from_this();
            if (me.delegate_)
                me.delegate_->selectIndividualWindowControllerDelete(me);
            me.close();
        });
    }
    // At least one row high, so the window never gets a height of 0. Three persons with the add
    // and delete rows make 5 * 36 = 180.
    const double height = std::max<double>(1, double(items_.size())) * kRowHeight;
    if (!window_) {
        window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, kWidth, height),
                                                    pf::BorderlessWindowMask | pf::UtilityWindowMask);
        window_->setIdentifier("TevSelectIndividualWindow");
        window_->setDelegate(this);
    }
    auto content = window_->contentView();
    // Loops over a copy, because removing a view changes the content's own list.
    for (const auto& v : std::vector<pf::ViewRef>(content->subviews()))
        v->removeFromSuperview();
    window_->setFrame_display(pf::Rect(window_->frame().origin, pf::Size(kWidth, height)), false);
    // Rows are placed downwards from the top edge, with y growing upwards: three rows in a height
    // of 108 get the origins 72, 36 and 0.
    double top = height;
    for (const auto& b : items_) {
        top -= kRowHeight;
        b->setFrameOrigin(pf::Point(0, top));
        content->addSubview(b);
    }
}

std::shared_ptr<pf::Button> TevSelectIndividualWindowController::buttonOfIndividual(std::uint64_t id) const
{
    // The action rows are left out because their tags hold no person ID.
    for (const auto& b : items_)
        if (b != unselectButton_ && b != addButton_ && b != deleteButton_ && std::uint64_t(b->tag()) == id)
            return b;
    return nullptr;
}

void TevSelectIndividualWindowController::choose(std::uint64_t id, const std::string& name)
{
    // Keeps the chooser alive to the end of this method even if the delegate drops its last
    // reference to it. The choice is stored before the notice, so the delegate can read it.
    auto keep = shared_from_this();
    individualID_ = id;
    individualName_ = name;
    if (delegate_)
        delegate_->selectIndividualWindowControllerSelectedIndividual(*this);
    close();
}

void TevSelectIndividualWindowController::popupAtPoint(const pf::Point& p) { popupAtPoint_withAvoidArea(p, pf::Rect()); }

void TevSelectIndividualWindowController::popupAtPoint_withAvoidArea(const pf::Point& p, const pf::Rect& avoid)
{
    build();
    const pf::Size size = window_->frame().size;
    // The main screen serves when no screen contains the point.
    pf::Rect screen = pf::Screen::mainScreen().visibleFrame();
    for (const auto& s : pf::Screen::screens())
        if (s.frame().contains(p))
            screen = s.visibleFrame();
    // The top left corner at the point.
    pf::Rect f(p.x, p.y - size.height, size.width, size.height);
    // For a window 180 high at y 500, f spans 320 to 500. An avoided area from 450 to 520 moves it
    // to 450 - 180 = 270, or to 520 if 270 is below the screen's lower edge.
    if (!avoid.isEmpty() && f.intersects(avoid)) {
        // Below the avoided rectangle, or above it when there is no room below.
        f.origin.y = avoid.minY() - size.height;
        if (f.minY() < screen.minY())
            f.origin.y = avoid.maxY();
    }
    // The inner max keeps the upper bound from falling below the lower one when the window is
    // larger than the screen, as std::clamp requires.
    f.origin.x = std::clamp(f.origin.x, screen.minX(), std::max(screen.minX(), screen.maxX() - size.width));
    f.origin.y = std::clamp(f.origin.y, screen.minY(), std::max(screen.minY(), screen.maxY() - size.height));
    window_->setFrame_display(f, true);
    // Must be reset for each showing, or the next close would return at once.
    closing_ = false;
    window_->makeKeyAndOrderFront();
}

bool TevSelectIndividualWindowController::isShown() const { return window_ && window_->isVisible(); }

void TevSelectIndividualWindowController::close()
{
    // The delegate's notice or orderOut may lead back here, for instance through
    // windowDidResignKey. The flag makes such a nested call return, so the closing notice is sent
    // once per showing.
    if (closing_ || !isShown())
        return;
    closing_ = true;
    auto keep = shared_from_this();
    if (delegate_)
        delegate_->selectIndividualWindowControllerWillClose(*this);
    window_->orderOut();
}

void TevSelectIndividualWindowController::windowDidResignKey(pf::Window&)
{
    if (closeWhenUnkey_)
        close();
}
