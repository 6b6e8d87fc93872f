// TevSelectIndividualWindowController: the person chooser, a small list popped up
// at a screen point: the persons of the catalogue, each with its face and name,
// and on request the items "nobody" (unselect), "new person" and "remove this
// face". Choosing an item reports it to the delegate and closes the chooser; the
// chosen person is read from individualID and individualName. The chooser itself
// never writes to the catalogue. Unless told otherwise it closes when it stops
// being the key window.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class View;
} // namespace pf

class TevSelectIndividualWindowController;

class TevSelectIndividualWindowControllerDelegate {
public:
    virtual ~TevSelectIndividualWindowControllerDelegate() = default;
    virtual void selectIndividualWindowControllerSelectedIndividual(TevSelectIndividualWindowController&) {}
    virtual void selectIndividualWindowControllerSelectedCreateNewIndividual(TevSelectIndividualWindowController&) {}
    virtual void selectIndividualWindowControllerDelete(TevSelectIndividualWindowController&) {}
    virtual void selectIndividualWindowControllerUnselectItem(TevSelectIndividualWindowController&) {}
    virtual void selectIndividualWindowControllerWillClose(TevSelectIndividualWindowController&) {}
};

class TevSelectIndividualWindowController : public pf::Object, public pf::WindowDelegate {
public:
    static constexpr double kRowHeight = 36;
    static constexpr double kWidth = 220;

    TevSelectIndividualWindowController();
    ~TevSelectIndividualWindowController() override;
    std::string className() const override { return "TevSelectIndividualWindowController"; }

    TevSelectIndividualWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TevSelectIndividualWindowControllerDelegate* d) { delegate_ = d; }
    bool enableDBRegistration() const { return enableDBRegistration_; }
    void setEnableDBRegistration(bool on) { enableDBRegistration_ = on; }
    bool closeWhenUnkey() const { return closeWhenUnkey_; }
    void setCloseWhenUnkey(bool on) { closeWhenUnkey_ = on; }
    bool visibleUnselectItem() const { return visibleUnselect_; }
    void setVisibleUnselectItem(bool on) { visibleUnselect_ = on; }
    bool visibleAddIndividualItem() const { return visibleAdd_; }
    void setVisibleAddIndividualItem(bool on) { visibleAdd_ = on; }
    bool visibleDeleteFaceItem() const { return visibleDelete_; }
    void setVisibleDeleteFaceItem(bool on) { visibleDelete_ = on; }
    // The person the delete item names ("Not <name>"); empty: a plain remove item.
    const std::string& deleteIndividualName() const { return deleteName_; }
    void setDeleteIndividualName(const std::string& name) { deleteName_ = name; }

    // The chosen person, 0 and empty before a choice.
    std::uint64_t individualID() const { return individualID_; }
    const std::string& individualName() const { return individualName_; }

    // Lists the persons and shows the chooser with its top left corner at a screen
    // point, kept on the screen and off the avoided rectangle (screen coordinates).
    void popupAtPoint(const pf::Point& screenPoint);
    void popupAtPoint_withAvoidArea(const pf::Point& screenPoint, const pf::Rect& avoid);
    pf::Window* window() const { return window_.get(); }
    bool isShown() const;
    // Tells the delegate it closes, then takes the window down.
    void close();

    // The items as shown, top first (the persons' rows carry the person's ID as tag).
    const std::vector<std::shared_ptr<pf::Button>>& itemButtons() const { return items_; }
    const std::shared_ptr<pf::Button>& unselectButton() const { return unselectButton_; }
    const std::shared_ptr<pf::Button>& addIndividualButton() const { return addButton_; }
    const std::shared_ptr<pf::Button>& deleteFaceButton() const { return deleteButton_; }

    // pf::WindowDelegate
    void windowDidResignKey(pf::Window&) override;

    // Test accessors: called only by tests.
    // The row of a person, null when the person is not listed.
    std::shared_ptr<pf::Button> buttonOfIndividual(std::uint64_t individualID) const;

private:
    void build();
    void choose(std::uint64_t id, const std::string& name);

    std::shared_ptr<pf::Window> window_;
    std::vector<std::shared_ptr<pf::Button>> items_;
    std::shared_ptr<pf::Button> unselectButton_, addButton_, deleteButton_;
    TevSelectIndividualWindowControllerDelegate* delegate_ = nullptr;
    std::uint64_t individualID_ = 0;
    std::string individualName_, deleteName_;
    bool enableDBRegistration_ = true, closeWhenUnkey_ = true, visibleUnselect_ = false, visibleAdd_ = true,
         visibleDelete_ = true, closing_ = false;
};
