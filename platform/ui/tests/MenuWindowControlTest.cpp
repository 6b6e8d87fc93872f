/*
 * Checks menu validation, window delegates and saved frames, and the behaviour of buttons,
 * pop-ups, text fields, sliders and split views. Small responders and delegates defined here log
 * the calls they get and answer from flags, so a test can flip one, such as canSave, and repeat
 * the same call for the other outcome. Input arrives as direct calls like performClick(), or as Qt
 * events and signals on the widget behind an object; popup menus take their choice from a script
 * filled beforehand. Targets and delegates are raw pointers to locals, and several tests cut that
 * link at their end.
 */
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Slider.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace pf;

namespace {

// A controller that validates by tag and action, as window controllers do.
class Controller : public Responder {
public:
    // Actions that were carried out, in order; a refused one leaves no entry.
    std::vector<std::string> performed;
    int validations = 0;
    bool propertyShown = false;
    // The single list of actions this controller knows; performAction() asks it first and returns
    // false for anything else.
    bool respondsToAction(const std::string& a) const override { return a == "saveFileAs:" || a == "toggleProperty:"; }
    bool performAction(const std::string& a, Object*) override {
        if (!respondsToAction(a)) return false;
        performed.push_back(a);
        // Changes only the flag. The menu item shows its new title and state after the next
        // validation.
        if (a == "toggleProperty:") propertyShown = !propertyShown;
        return true;
    }
    // The tag is looked at before the action, so an item with tag 80 is handled as the properties
    // item whatever its action is. Besides answering, validation rewrites that item's title and
    // state. An item that matches neither test gets false and is disabled.
    std::optional<bool> validateMenuItem(MenuItem& item) override {
        ++validations;
        if (item.tag() == 80) {
            item.setTitle(propertyShown ? "Hide Properties" : "Show Properties");
            item.setState(propertyShown ? OnState : OffState);
            return true;
        }
        if (item.action() == "saveFileAs:") return canSave;
        return false;
    }
    // Off at first, so a test sees "Save As" disabled before it allows saving.
    bool canSave = false;
};

class Silent : public Responder {}; // performs nothing, validates nothing

// Installs a main menu whose File submenu holds "Save As" (Command-Shift-S) aimed at ctl.
MenuItemRef installFileMenuWithSaveAs(Controller& ctl) {
    auto main = Menu::menuWithTitle("Main");
    auto fileItem = MenuItem::itemWithTitle("File");
    auto file = Menu::menuWithTitle("File");
    main->addItem(fileItem);
    main->setSubmenu_forItem(file, fileItem.get());
    // The capital letter in the key equivalent carries the Shift; Command is implied.
    auto save = file->addItemWithTitle_action_keyEquivalent("Save As", "saveFileAs:", "S");
    // The target is a local of the calling test and is not owned by the item. Both callers
    // therefore reset the main menu to null at their end, before the controller goes away.
    save->setTarget(&ctl);
    // Key equivalents are looked up from the application's main menu, so the menu has to be
    // installed before an event is tried.
    Application::sharedApplication().setMainMenu(main);
    return save;
}

} // namespace

// update() asks the target of each item whether it is enabled. Four outcomes are compared: a
// target that says no, one that says yes and changes the item, an action that nobody performs, and
// a target without an opinion.
TEST(MenuValidation, TargetDecidesEnabledTitleAndState) {
    Controller ctl;
    auto menu = Menu::menuWithTitle("File");
    auto save = menu->addItemWithTitle_action_keyEquivalent("Save As", "saveFileAs:", "S");
    save->setTarget(&ctl);
    auto prop = menu->addItemWithTitle_action_keyEquivalent("Properties", "toggleProperty:", "");
    prop->setTarget(&ctl);
    prop->setTag(80);
    // Takes index 2, after "Save As" and "Properties"; the check by index below depends on this
    // order.
    menu->addItem(MenuItem::separatorItem());
    auto orphan = menu->addItemWithTitle_action_keyEquivalent("Nobody", "nobodyDoesThis:", "");
    Silent silent;
    auto silentItem = menu->addItemWithTitle_action_keyEquivalent("Silent", "x:", "");
    silentItem->setTarget(&silent);

    menu->update();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(prop->isEnabled());
    EXPECT_EQ(prop->title(), "Show Properties");
    EXPECT_FALSE(orphan->isEnabled());     // nobody performs the action
    EXPECT_TRUE(silentItem->isEnabled());  // a target that does not validate leaves it enabled
    EXPECT_FALSE(menu->itemAtIndex(2)->isEnabled());

    ctl.canSave = true;
    // Goes to the controller and flips propertyShown; the title follows with the update() on the
    // next line.
    prop->performAction();
    menu->update();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(prop->title(), "Hide Properties");
    EXPECT_EQ(prop->state(), OnState);

    // Without autoenabling the items keep what was set.
    menu->setAutoenablesItems(false);
    // canSave is still true here, so an autoenabling update() would switch the item on again.
    // Staying disabled shows that validation was left out.
    save->setEnabled(false);
    menu->update();
    EXPECT_FALSE(save->isEnabled());
}

TEST(MenuValidation, KeyEquivalentsAreValidatedBeforeTheyFire) {
    Controller ctl;
    installFileMenuWithSaveAs(ctl);

    // Ctrl+Shift+S on this keyboard is Command-Shift-S.
    Event key = Event::keyEvent(Event::Type::KeyDown, KeyCode::S, "s", ShiftKeyMask | CommandKeyMask);
    // The event carries a lower-case "s" with Shift in its flags while the item holds a capital
    // "S"; the two count as the same key. With validation refusing, the call returns false and the
    // action is not performed.
    EXPECT_FALSE(Menu::performKeyEquivalentForEvent(key)); // validation says no
    EXPECT_TRUE(ctl.performed.empty());
    ctl.canSave = true;
    EXPECT_TRUE(Menu::performKeyEquivalentForEvent(key));
    ASSERT_EQ(ctl.performed.size(), 1u);
    EXPECT_EQ(ctl.performed[0], "saveFileAs:");
    // Without Shift it is another key equivalent.
    EXPECT_FALSE(Menu::performKeyEquivalentForEvent(Event::keyEvent(Event::Type::KeyDown, KeyCode::S, "s", CommandKeyMask)));
    // Alt is Option: Alt+Shift+S is not Command-Shift-S.
    EXPECT_FALSE(Menu::performKeyEquivalentForEvent(
        Event::keyEvent(Event::Type::KeyDown, KeyCode::S, "s", ShiftKeyMask | AlternateKeyMask)));

    // Through a real key press in a window.
    auto win = Window::windowWithContentRect(Rect(0, 0, 100, 100), TitledWindowMask);
    win->makeKeyAndOrderFront();
    // Qt's Ctrl and Shift turn into Command and Shift, which matches the item's equivalent.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "S");
    QApplication::sendEvent(ui::contentWidgetOf(win.get()), &press);
    // One more entry than before: the key press fires the action once, not once per layer it
    // passes through.
    EXPECT_EQ(ctl.performed.size(), 2u);
    // Releases the menu whose item points at the local controller.
    Application::sharedApplication().setMainMenu(nullptr);
}

TEST(MenuValidation, ContextMenuChoiceComesFromTheScript) {
    // Plays the user's part. Answers are queued under a key before the call that opens the menu,
    // and the choice has been carried out by the time that call returns.
    pf::testing::ModalScript script;
    Controller ctl;
    ctl.canSave = true;
    auto menu = Menu::menuWithTitle("thumbs");
    menu->addItemWithTitle_action_keyEquivalent("Properties", "toggleProperty:", "")->setTarget(&ctl);
    auto save = menu->addItemWithTitle_action_keyEquivalent("Save As", "saveFileAs:", "");
    save->setTarget(&ctl);
    auto win = Window::windowWithContentRect(Rect(0, 0, 100, 100), TitledWindowMask);
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    v->setMenu(menu);
    win->contentView()->addSubview(v);
    // The key is "menu:" followed by the menu's title, the answer an item index: 1 is "Save As",
    // since "Properties" is 0.
    script.answer("menu:thumbs", 1);
    Event right = Event::mouseEvent(Event::Type::RightMouseDown, Point{10, 10}, 0, win.get());
    v->rightMouseDown(right);
    ASSERT_EQ(ctl.performed.size(), 1u);
    EXPECT_EQ(ctl.performed[0], "saveFileAs:");
    // A disabled item cannot be chosen; a negative answer dismisses.
    ctl.canSave = false;
    // Picks the same item while validation disables it: the answer is used up, yet no action is
    // performed.
    script.answer("menu:thumbs", 1);
    v->rightMouseDown(right);
    script.answer("menu:thumbs", -1);
    v->rightMouseDown(right);
    // Still the one entry from the first click; neither the disabled choice nor the dismissal
    // added to it.
    EXPECT_EQ(ctl.performed.size(), 1u);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
}

namespace {
// Logs the closing and resizing calls in order. The size limit is applied without a log entry, so
// "resize" stands for a finished resize only.
class Delegate : public WindowDelegate {
public:
    bool allowClose = false;
    std::vector<std::string> calls;
    std::optional<bool> windowShouldClose(Window&) override { calls.push_back("should"); return allowClose; }
    void windowWillClose(Window&) override { calls.push_back("will"); }
    void windowDidResize(Window&) override { calls.push_back("resize"); }
    std::optional<Size> windowWillResize_toSize(Window&, const Size& s) override {
        // Raises the width to at least 300 and lets the height through: 200 by 250 becomes 300 by
        // 250.
        return Size{std::max(s.width, 300.0), s.height};
    }
};
} // namespace

TEST(Windows, DelegateMayRefuseClosingAndLimitResizing) {
    auto win = Window::windowWithContentRect(Rect(10, 10, 400, 300), TitledWindowMask | ClosableWindowMask | ResizableWindowMask);
    Delegate d;
    win->setDelegate(&d);
    win->makeKeyAndOrderFront();
    // Asks the delegate first. A refusal leaves the window visible and sends no "will", which is
    // why the log below has two "should" entries but a single "will".
    win->performClose();
    EXPECT_TRUE(win->isVisible());
    d.allowClose = true;
    win->performClose();
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(d.calls, (std::vector<std::string>{"should", "should", "will"}));

    // A user resize below the delegate's minimum width is raised to it.
    win->makeKeyAndOrderFront();
    // Drops the closing calls, so that what is found later comes from showing and resizing the
    // window.
    d.calls.clear();
    QWidget* w = ui::contentWidgetOf(win.get())->window(); // the top-level widget
    // Resizes the Qt widget itself, the way a window manager does, so the limit has to be applied
    // on the way back from Qt.
    w->resize(200, 250);
    // Runs what the resize left in the queue before the frame is compared.
    QApplication::processEvents();
    EXPECT_EQ(win->frame().width(), 300);
    EXPECT_EQ(win->frame().height(), 250);
    // No menu bar is shown in this window, so the content is as large as the frame.
    EXPECT_EQ(win->contentView()->frame().size, (Size{300, 250}));
    EXPECT_FALSE(d.calls.empty());
    // The delegate was declared after the window and is destroyed before it, so the window must
    // not keep the pointer.
    win->setDelegate(nullptr);
}

TEST(Windows, TopLevelWindowsCarryTheApplicationIcon) {
    // The application folder's Info.plist names the icon among its resources.
    auto icon = Application::sharedApplication().applicationIconImage();
    ASSERT_NE(icon, nullptr);
    EXPECT_GE(icon->pixelSize().width, 128);
    EXPECT_TRUE(icon->hasAlpha());
    auto titled = Window::windowWithContentRect(Rect(10, 10, 200, 100), TitledWindowMask);
    auto borderless = Window::windowWithContentRect(Rect(10, 10, 200, 100), BorderlessWindowMask);
    for (Window* win : {titled.get(), borderless.get()}) {
        win->makeKeyAndOrderFront();
        // windowIcon() falls back to the application's icon when a widget has none of its own, so
        // this is the icon in effect, however it was set.
        const QIcon shown = ui::contentWidgetOf(win)->window()->windowIcon();
        ASSERT_FALSE(shown.isNull());
        // Both icons are rendered at 32 by 32 and compared at the centre pixel, since QIcon has no
        // comparison of its own.
        EXPECT_EQ(shown.pixmap(QSize(32, 32)).toImage().pixelColor(16, 16),
                  QIcon(QString::fromStdString(Resources::pathForImageNamed("AppIcon"))).pixmap(QSize(32, 32)).toImage().pixelColor(16, 16));
        win->orderOut();
    }
    // The desktop entry that a window belongs to is named after the bundle.
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), Bundle::mainBundle()->bundleIdentifier());
}

TEST(Windows, ChildWindowsMoveWithTheirParentAndFramesAreSavedByName) {
    // The defaults of this test live in a folder of its own, never the user's.
    std::string config = (std::filesystem::temp_directory_path() / ("pfui-defaults-" + std::to_string(::getpid()))).string();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    auto parent = Window::windowWithContentRect(Rect(100, 100, 400, 300), TitledWindowMask);
    auto child = Window::windowWithContentRect(Rect(150, 120, 50, 50), BorderlessWindowMask);
    parent->addChildWindow(child.get());
    // The parent moves by (+30, -10), and the child with it: (150 + 30, 120 - 10) is (180, 110).
    parent->setFrameOrigin(Point{130, 90});
    EXPECT_EQ(child->frame().origin, (Point{180, 110}));
    EXPECT_EQ(child->parentWindow(), parent.get());
    parent->removeChildWindow(child.get());
    // The child is detached by now and keeps its place while the parent moves away.
    parent->setFrameOrigin(Point{0, 0});
    EXPECT_EQ(child->frame().origin, (Point{180, 110}));

    parent->setFrame_display(Rect(20, 30, 420, 310), false);
    parent->saveFrameUsingName("TestBrowse");
    auto stored = UserDefaults::standardUserDefaults().stringForKey(Window::frameDefaultsKey("TestBrowse"));
    // rfind(text, 0) == 0 is a "starts with" test. The saved string opens with x, y, width and
    // height; more follows, which is not compared here.
    EXPECT_EQ(stored.rfind("20 30 420 310 ", 0), 0u) << stored;
    // Starts with a quite different frame, so equality afterwards can only come from the saved
    // one.
    auto other = Window::windowWithContentRect(Rect(0, 0, 10, 10), TitledWindowMask);
    EXPECT_TRUE(other->setFrameUsingName("TestBrowse"));
    EXPECT_EQ(other->frame(), Rect(20, 30, 420, 310));
    // False both for a name without an entry and, below, for an entry that cannot be read as a
    // frame.
    EXPECT_FALSE(other->setFrameUsingName("NoSuchFrame"));
    UserDefaults::standardUserDefaults().setObject_forKey(Value("garbage"), Window::frameDefaultsKey("Bad"));
    EXPECT_FALSE(other->setFrameUsingName("Bad"));
    UserDefaults::standardUserDefaults().removeObjectForKey(Window::frameDefaultsKey("TestBrowse"));
    UserDefaults::standardUserDefaults().removeObjectForKey(Window::frameDefaultsKey("Bad"));
    // The defaults file lies inside the folder set up above, so XDG_CONFIG_HOME was honoured
    // before anything was written.
    EXPECT_EQ(UserDefaults::standardUserDefaults().filePath().rfind(config, 0), 0u);
    std::filesystem::remove_all(config);
}

TEST(Controls, ButtonsFlipStateAndSendTheirAction) {
    // The states list what the button shows after each click, starting from off. A momentary
    // button stays at 0, a switch with mixed state goes 1, -1, 0, and a radio button that is on
    // stays on when clicked again.
    struct Case { ButtonType type; bool mixed; std::vector<int> states; };
    const Case cases[] = {
        {ButtonType::MomentaryPushIn, false, {0, 0}},
        {ButtonType::Switch, false, {1, 0}},
        {ButtonType::Switch, true, {1, -1, 0}},
        {ButtonType::PushOnPushOff, false, {1, 0}},
        {ButtonType::Radio, false, {1, 1}},
    };
    for (const auto& c : cases) {
        auto b = std::make_shared<Button>(Rect(0, 0, 80, 20), c.type);
        b->setAllowsMixedState(c.mixed);
        std::vector<int> seen;
        // Reads the state inside the handler, which shows that the button changes its state before
        // it sends the action.
        b->setHandler([&](Control& ctl) { seen.push_back(static_cast<Button&>(ctl).state()); });
        for (size_t i = 0; i < c.states.size(); ++i) b->performClick();
        EXPECT_EQ(seen, c.states) << int(c.type);
    }
    auto b = std::make_shared<Button>(Rect(0, 0, 80, 20));
    int clicks = 0;
    b->setHandler([&](Control&) { ++clicks; });
    b->setEnabled(false);
    b->performClick();
    EXPECT_EQ(clicks, 0);
    // A real click on the Qt widget sends the action too.
    b->setEnabled(true);
    // Qt's own click() takes the path of a mouse click. A count of exactly 1 shows that the action
    // is not sent twice, once by the widget and once by the button.
    static_cast<QAbstractButton*>(ui::widgetOf(b.get()))->click();
    EXPECT_EQ(clicks, 1);
}

TEST(Controls, PopUpButtonItemsWithTagsAndRepresentedObjects) {
    auto p = std::make_shared<PopUpButton>(Rect(0, 0, 120, 24));
    p->addItemsWithTitles({"Name", "Date", "Size"});
    p->itemAtIndex(0)->setTag(10);
    p->itemAtIndex(1)->setTag(20);
    p->itemAtIndex(2)->setRepresentedObject(Value("size-key"));
    // The first item added to an empty pop-up becomes the selection.
    EXPECT_EQ(p->indexOfSelectedItem(), 0);
    EXPECT_TRUE(p->selectItemWithTag(20));
    EXPECT_EQ(p->titleOfSelectedItem(), "Date");
    EXPECT_EQ(p->selectedTag(), 20);
    // An unknown tag returns false and leaves the selection alone; "Date" is still selected
    // further down.
    EXPECT_FALSE(p->selectItemWithTag(99));
    EXPECT_EQ(p->indexOfItemWithRepresentedObject(Value("size-key")), 2);
    p->addItemWithTitle("Name"); // an existing title moves to the end
    EXPECT_EQ(p->itemTitles(), (std::vector<std::string>{"Date", "Size", "Name"}));
    // Selection follows the item and not its index: "Date" slips from 1 to 0 when "Name" moves to
    // the end.
    EXPECT_EQ(p->titleOfSelectedItem(), "Date");

    pf::testing::ModalScript script;
    int actions = 0;
    p->setHandler([&](Control&) { ++actions; });
    // Index 1 means "Size" now, because the titles read Date, Size, Name after the move.
    script.answer("menu:", 1);
    p->performClick();
    EXPECT_EQ(p->titleOfSelectedItem(), "Size");
    EXPECT_EQ(actions, 1);
    p->removeAllItems();
    // An emptied pop-up reports -1 and a null item, so callers have to check before they use
    // either.
    EXPECT_EQ(p->indexOfSelectedItem(), -1);
    EXPECT_EQ(p->selectedItem(), nullptr);
}

namespace {
// Counts text changes and notes the movement that ended each editing session, which tells Return
// from Tab.
class FieldDelegate : public TextFieldDelegate {
public:
    std::vector<int> movements;
    int changes = 0;
    void controlTextDidChange(TextField&) override { ++changes; }
    void controlTextDidEndEditing(TextField&, int m) override { movements.push_back(m); }
};
} // namespace

TEST(Controls, TextFieldFormattersAndEndEditing) {
    // A limit counts either characters or UTF-8 bytes, and a character is never cut in half. With
    // 4 bytes "äöü" keeps two letters of 2 bytes each, while "ab€" keeps only "ab", as the 3-byte
    // sign would make 5.
    struct Case { LengthLimitFormatter::Unit unit; size_t max; std::string typed; std::string kept; };
    const Case cases[] = {
        {LengthLimitFormatter::Unit::Characters, 3, "abcd", "abc"},
        {LengthLimitFormatter::Unit::Characters, 3, "äöüß", "äöü"},
        {LengthLimitFormatter::Unit::UTF8Bytes, 4, "äöü", "äö"},
        {LengthLimitFormatter::Unit::UTF8Bytes, 4, "ab€", "ab"},
    };
    for (const auto& c : cases) {
        auto f = std::make_shared<TextField>(Rect(0, 0, 100, 22));
        f->setFormatter(std::make_shared<LengthLimitFormatter>(c.max, c.unit));
        // Typed one character at a time, as the keyboard does.
        std::string s = c.typed;
        for (size_t i = 0; i < s.size();) {
            // Takes the length of a UTF-8 character from its first byte: from 0xE0 three bytes,
            // from 0xC0 two, otherwise one. That is enough for the cases above, which hold nothing
            // longer. For "ab€" the steps are 1, 1 and 3.
            size_t len = (static_cast<unsigned char>(s[i]) >= 0xE0) ? 3 : (static_cast<unsigned char>(s[i]) >= 0xC0) ? 2 : 1;
            f->insertText(s.substr(i, len));
            i += len;
        }
        EXPECT_EQ(f->stringValue(), c.kept) << c.typed;
        // Cutting the whole string at once has to agree with refusing the surplus keystrokes one
        // by one.
        EXPECT_EQ(LengthLimitFormatter(c.max, c.unit).truncate(c.typed), c.kept);
    }

    auto numbers = std::make_shared<NumberFormatter>();
    numbers->setMinimum(1);
    numbers->setMaximum(4);
    auto f = std::make_shared<TextField>(Rect(0, 0, 100, 22));
    f->setFormatter(numbers);
    // Over the maximum of 4, so the keystroke is refused and the field stays empty. In the same
    // way the later "x" is refused without harming the "3".
    f->insertText("7");
    EXPECT_EQ(f->stringValue(), "");
    f->insertText("3");
    // With a number formatter the object value is a number and not the text.
    EXPECT_EQ(f->objectValue(), Value(3));
    f->insertText("x");
    EXPECT_EQ(f->stringValue(), "3");

    auto win = Window::windowWithContentRect(Rect(0, 0, 200, 100), TitledWindowMask);
    auto field = std::make_shared<TextField>(Rect(10, 10, 100, 22));
    FieldDelegate d;
    field->setDelegate(&d);
    int actions = 0;
    field->setHandler([&](Control&) { ++actions; });
    win->contentView()->addSubview(field);
    win->makeKeyAndOrderFront();
    // Makes the field the one being edited, so that Return has an editing session to end.
    win->makeFirstResponder(field.get());
    field->insertText("hello");
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(ui::widgetOf(field.get()), &ret);
    EXPECT_EQ(d.movements, std::vector<int>{ReturnTextMovement});
    EXPECT_EQ(actions, 1);
    // insertText("hello") counts as one change, not five, and ending the editing adds none.
    EXPECT_EQ(d.changes, 1);
    // Return leaves the text selected: typing replaces it.
    field->insertText("!");
    // Ends the editing directly, with no key event, and passes the given movement on to the
    // delegate.
    field->endEditingWithMovement(TabTextMovement);
    EXPECT_EQ(d.movements.back(), TabTextMovement);
    EXPECT_EQ(field->stringValue(), "!");
    EXPECT_EQ(d.changes, 2);
    // Tab moves along the key-view chain and ends the editing with the Tab movement.
    auto next = std::make_shared<TextField>(Rect(10, 40, 100, 22));
    win->contentView()->addSubview(next);
    // Tells Tab where to go; without a next view the check for the first responder would have
    // nothing to find.
    field->setNextKeyView(next.get());
    win->makeFirstResponder(field.get());
    field->insertText("x");
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QApplication::sendEvent(ui::widgetOf(field.get()), &tab);
    EXPECT_EQ(d.movements.back(), TabTextMovement);
    EXPECT_EQ(win->firstResponder(), next.get());
    auto secure = std::make_shared<SecureTextField>(Rect(0, 0, 100, 22));
    secure->setStringValue("secret");
    EXPECT_EQ(secure->stringValue(), "secret");
    // The real text stays available through stringValue() while the widget displays a masked form
    // of it.
    EXPECT_EQ(static_cast<QLineEdit*>(ui::widgetOf(secure.get()))->displayText().toStdString().find("secret"), std::string::npos);
    // The delegate is destroyed before the field, which was declared earlier, so the field lets go
    // of it here.
    field->setDelegate(nullptr);
}

// Values outside 60 to 640 are pulled to the nearer end, whether set as a double or as an integer.
TEST(Controls, SlidersClampAndSnapToTicks) {
    auto s = std::make_shared<Slider>(Rect(0, 0, 200, 20));
    s->setMinValue(60);
    s->setMaxValue(640);
    s->setDoubleValue(1000);
    EXPECT_EQ(s->doubleValue(), 640);
    s->setIntValue(10);
    EXPECT_EQ(s->intValue(), 60);
    // Three ticks over 60 to 640 lie at 60, 350 and 640.
    s->setNumberOfTickMarks(3);
    s->setAllowsTickMarkValuesOnly(true);
    int sent = 0;
    s->setHandler([&](Control&) { ++sent; });
    // With false the move is still under way and sends nothing; true completes it and sends the
    // action once.
    s->userMoved(300, false);
    EXPECT_EQ(sent, 0);
    s->userMoved(300, true);
    // 300 is 50 away from the middle tick and 240 from the lowest, so it snaps to 350.
    EXPECT_EQ(s->doubleValue(), 350);
    EXPECT_EQ(sent, 1);

    auto st = std::make_shared<Stepper>(Rect(0, 0, 15, 22));
    st->setMinValue(1);
    st->setMaxValue(3);
    st->setValueWraps(false);
    st->setIntValue(3);
    // True steps up and false steps down. At the maximum of 3 a step up stays put without
    // wrapping; with wrapping it goes to 1, and a step down from there returns to 3.
    st->stepUp(true);
    EXPECT_EQ(st->intValue(), 3);
    st->setValueWraps(true);
    st->stepUp(true);
    EXPECT_EQ(st->intValue(), 1);
    st->stepUp(false);
    EXPECT_EQ(st->intValue(), 3);
}

namespace {
// Limits for the divider between two panes, where p is the coordinate handed in. Divider 0 has a
// fixed minimum of 260 and a maximum 209 below p. Only the view with tag 1 may collapse.
class PaneLimits : public SplitViewDelegate {
public:
    std::optional<double> splitView_constrainMinCoordinate_ofSubviewAt(SplitView&, double p, long i) override {
        return i == 0 ? 260.0 : p + 200;
    }
    std::optional<double> splitView_constrainMaxCoordinate_ofSubviewAt(SplitView&, double p, long i) override {
        return i == 0 ? p - 209 : p;
    }
    std::optional<bool> splitView_canCollapseSubview(SplitView&, View& v) override { return v.tag() == 1; }
};
} // namespace

TEST(Controls, SplitViewDividersFollowTheDelegateLimits) {
    auto split = std::make_shared<SplitView>(Rect(0, 0, 1000, 500));
    auto nav = std::make_shared<View>(Rect(0, 0, 300, 500));
    nav->setTag(1);
    auto thumbs = std::make_shared<View>(Rect(0, 0, 691, 500));
    split->addSubview(nav);
    split->addSubview(thumbs);
    // 300 + 9 + 691 is exactly 1000, so the panes keep their widths and the second one starts
    // after the divider, at 309.
    split->adjustSubviews();
    EXPECT_EQ(split->dividerThickness(), 9);
    EXPECT_EQ(nav->frame(), Rect(0, 0, 300, 500));
    EXPECT_EQ(thumbs->frame(), Rect(309, 0, 691, 500));
    PaneLimits limits;
    split->setDelegate(&limits);
    // 100 is below the minimum, so the divider stops at 260 and the second pane begins at 260 + 9
    // = 269.
    split->setPosition_ofDividerAtIndex(100, 0);
    EXPECT_EQ(nav->frame().width(), 260);
    EXPECT_EQ(thumbs->frame().minX(), 269);
    split->setPosition_ofDividerAtIndex(900, 0);
    // 900 - 209 = 691, which leaves 1000 - 691 - 9 = 300 for the second pane.
    EXPECT_EQ(nav->frame().width(), 691);
    // Growing the split view shares the room in proportion.
    split->setFrameSize(Size{2000, 500});
    // The divider keeps its 9 points, so 1991 are shared at 691 to 300: about 1388 and 603. The
    // tolerance allows for rounding, but the sum below has to be exact.
    EXPECT_NEAR(nav->frame().width() / thumbs->frame().width(), 691.0 / 300.0, 0.01);
    EXPECT_EQ(nav->frame().width() + thumbs->frame().width() + 9, 2000);
    split->setSubview_collapsed(nav.get(), true);
    EXPECT_TRUE(split->isSubviewCollapsed(nav.get()));
    // A collapsed pane gives up its whole width while the divider still takes its 9 points.
    EXPECT_EQ(thumbs->frame().width(), 2000 - 9);
    // The limits object is destroyed before the split view, which was declared earlier.
    split->setDelegate(nullptr);
}

#include <QMenu>
#include <QMenuBar>

TEST(MenuValidation, MenuBarMenusValidateAsTheyOpen) {
    Controller ctl;
    installFileMenuWithSaveAs(ctl);
    auto win = Window::windowWithContentRect(Rect(0, 0, 300, 200), TitledWindowMask);
    win->setShowsMainMenu(true);
    // The menu bar adds to the frame and takes nothing from the content, which stays at 300 by
    // 200. contentRectForFrameRect() takes the bar's height off again.
    EXPECT_EQ(win->contentView()->frame().size, (Size{300, 200}));
    EXPECT_GT(win->frame().height(), 200);
    EXPECT_EQ(win->contentRectForFrameRect(win->frame()).height(), 200);
    // The bar lies beside the content widget, under the same parent, so the search starts one
    // level up.
    auto* bar = ui::contentWidgetOf(win.get())->parentWidget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    QMenu* qm = bar->actions().front()->menu();
    ASSERT_NE(qm, nullptr);
    // Qt emits this signal just before a menu opens. Emitting it by hand runs the validation
    // without showing a popup.
    emit qm->aboutToShow();
    ASSERT_EQ(qm->actions().size(), 1);
    EXPECT_FALSE(qm->actions().front()->isEnabled());
    EXPECT_TRUE(qm->actions().front()->text().endsWith("Ctrl+Shift+S"));
    ctl.canSave = true;
    // Opening again validates again. The action is fetched afresh afterwards instead of being kept
    // from the first opening, so the checks hold even if the menu is refilled.
    emit qm->aboutToShow();
    ASSERT_TRUE(qm->actions().front()->isEnabled());
    // Qt ignores trigger() on a disabled action, hence the fatal check just before it.
    qm->actions().front()->trigger();
    EXPECT_EQ(ctl.performed, std::vector<std::string>{"saveFileAs:"});
    Application::sharedApplication().setMainMenu(nullptr);
    // The open window follows the change at once: with no main menu its bar is empty.
    EXPECT_TRUE(bar->actions().isEmpty());
}
