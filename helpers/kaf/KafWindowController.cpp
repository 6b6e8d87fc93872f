/*
 * Builds the window and ties its controls to one open camera at a time. The constructor lays out
 * the empty window; showWindow then fills the pop-up and calls selectCamera, which opens a camera
 * and lets showSettings make the rows. A changed row goes through settingChanged to the camera,
 * and refreshValues reads the values back into the same controls. Messages go through tell into
 * one status line, where a later one replaces an earlier one, so the order of the calls decides
 * what the user reads.
 */
#include "helpers/kaf/KafWindowController.h"

#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"

namespace {

// Rows are 30 apart and their controls 26 high, which leaves 4 between neighbours.
constexpr double kWidth = 520, kHeight = 460, kRow = 30;

// Without a loaded string table the id itself is shown, so the window still works when the strings
// could not be read.
std::string text(const char* id)
{
    auto* table = ZRLocalize::getLocalizeObject();
    return table ? table->getLocalizedStringWithReplaceEscape(id) : id;
}

} // namespace

KafWindowController::KafWindowController(std::vector<KafCameraEntry> cameras, std::string pictures)
    : cameras_(std::move(cameras)), pictures_(std::move(pictures))
{
    buildWindow();
}

// The window is held by a shared pointer and may outlive this object, so its pointer back to the
// delegate is cleared.
KafWindowController::~KafWindowController()
{
    if (window_)
        window_->setDelegate(nullptr);
}

void KafWindowController::buildWindow()
{
    window_ = std::make_shared<pf::Window>(pf::Rect(0, 0, kWidth, kHeight), pf::TitledWindowMask | pf::ClosableWindowMask);
    window_->setTitle(text("IDGZ_KAF_TITLE"));
    window_->setIdentifier("KafWindow");
    window_->setDelegate(this);
    auto& content = *window_->contentView();

    auto label = pf::TextField::labelWithString(text("IDGZ_KAF_CAMERA"));
    label->setFrame(pf::Rect(20, kHeight - 42, 90, 20));
    content.addSubview(label);
    cameraPopup_ = std::make_shared<pf::PopUpButton>(pf::Rect(110, kHeight - 46, kWidth - 130, 26));
    cameraPopup_->setHandler([this](pf::Control&) { selectCamera(cameraPopup_->indexOfSelectedItem()); });
    content.addSubview(cameraPopup_);

    // The area runs from 96 to 400 (96 + 460 - 156), between the status line, which ends at 88,
    // and the pop-up, which starts at 414.
    settingsArea_ = std::make_shared<pf::ScrollView>(pf::Rect(20, 96, kWidth - 40, kHeight - 156));
    settingsArea_->setHasVerticalScroller(true);
    settingsArea_->setAutohidesScrollers(true);
    content.addSubview(settingsArea_);

    status_ = pf::TextField::labelWithString("");
    status_->setFrame(pf::Rect(20, 54, kWidth - 40, 34));
    content.addSubview(status_);

    captureButton_ = std::make_shared<pf::Button>(pf::Rect(kWidth - 140, 14, 120, 30));
    captureButton_->setTitle(text("IDGZ_KAF_CAPTURE"));
    captureButton_->setKeyEquivalent("\r");
    captureButton_->setHandler([this](pf::Control&) { capture(); });
    content.addSubview(captureButton_);
}

void KafWindowController::showWindow()
{
    cameraPopup_->removeAllItems();
    for (const auto& c : cameras_)
        cameraPopup_->addItemWithTitle(c.model + " (" + c.port + ")");
    cameraPopup_->setEnabled(cameras_.size() > 1);
    // With no cameras the index is -1, which takes selectCamera into its branch for no camera.
    selectCamera(cameras_.empty() ? -1 : 0);
    window_->center();
    window_->makeKeyAndOrderFront();
}

void KafWindowController::selectCamera(long index)
{
    // The old camera is released before the next is opened, so choosing the same entry again never
    // leaves two objects on one port.
    camera_.reset();
    if (index < 0 || index >= long(cameras_.size())) {
        showSettings();
        tell(text("IDGM_KAF_NO_CAMERA"));
        return;
    }
    cameraPopup_->selectItemAtIndex(index);
    auto opened = KafCamera::open(cameras_[std::size_t(index)]);
    if (opened)
        camera_ = std::move(opened.value());
    // Runs after a failed open too: camera_ is then null, so the old rows go and Capture is
    // disabled. It also clears the status line, which is why the open error is told after it.
    showSettings();
    if (!opened)
        tell(opened.errorMessage());
    else if (!camera_->canCapture())
        tell(status_->stringValue().empty() ? text("IDGM_KAF_NO_CAPTURE")
                                            : status_->stringValue() + "\n" + text("IDGM_KAF_NO_CAPTURE"));
}

void KafWindowController::showSettings()
{
    settingControls_.clear();
    captureButton_->setEnabled(camera_ && camera_->canCapture());
    // Cleared before the read, because the check for missing settings below takes an empty line to
    // mean that no error was told.
    tell("");
    std::vector<KafSetting> settings;
    if (camera_ && camera_->canConfigure()) {
        auto read = camera_->settings();
        if (read)
            settings = std::move(read.value());
        else
            tell(read.errorMessage());
    }
    const double width = settingsArea_->contentSize().width;
    // The document is at least as high as the visible area, so few rows still start at the top.
    // Twelve rows need 12 * 30 + 8 = 368 and make it scroll.
    const double height = std::max(settingsArea_->contentSize().height, kRow * double(settings.size()) + 8);
    auto document = std::make_shared<pf::View>(pf::Rect(0, 0, width, height));
    if (camera_ && settings.empty() && status_->stringValue().empty())
        tell(text("IDGM_KAF_NO_SETTINGS"));
    // Vertical positions grow upwards: the first row sits one row height below the top and later
    // ones step down.
    double y = height - kRow;
    for (const auto& s : settings) {
        auto label = pf::TextField::labelWithString(s.label.empty() ? s.name : s.label);
        label->setFrame(pf::Rect(6, y + 4, 200, 20));
        document->addSubview(label);
        const pf::Rect frame(212, y, width - 224, 26);
        std::shared_ptr<pf::Control> control;
        if (s.kind == KafSetting::Kind::Choice) {
            auto popup = std::make_shared<pf::PopUpButton>(frame);
            popup->addItemsWithTitles(s.choices);
            popup->selectItemWithTitle(s.value);
            control = popup;
        } else if (s.kind == KafSetting::Kind::Toggle) {
            auto check = std::make_shared<pf::Button>(pf::Rect(212, y, 26, 26), pf::ButtonType::Switch);
            check->setTitle("");
            check->setState(s.value == "1" ? 1 : 0);
            control = check;
        } else {
            // Text, Range and Date settings share this plain field; the camera judges the typed
            // text when it is set.
            auto field = std::make_shared<pf::TextField>(frame);
            field->setStringValue(s.value);
            field->setEditable(!s.readOnly);
            control = field;
        }
        control->setEnabled(!s.readOnly);
        // The name and title are captured by value, since the settings list and the label variable
        // end with this function while the handler lives on.
        control->setHandler([this, name = s.name, title = label->stringValue()](pf::Control& c) {
            settingChanged(name, title, c);
        });
        document->addSubview(control);
        settingControls_.emplace_back(s.name, control);
        y -= kRow;
    }
    settingsArea_->setDocumentView(document);
}

pf::Control* KafWindowController::controlOfSetting(const std::string& name) const
{
    for (const auto& [n, c] : settingControls_)
        if (n == name)
            return c.get();
    return nullptr;
}

// Called from the handler of the control it receives. It must not rebuild the rows, as
// showSettings does, because that could destroy this control and the captured strings while they
// are in use; refreshValues changes the values in place.
void KafWindowController::settingChanged(const std::string& name, const std::string& label, pf::Control& control)
{
    if (!camera_)
        return;
    std::string value;
    if (auto* popup = dynamic_cast<pf::PopUpButton*>(&control))
        value = popup->titleOfSelectedItem();
    else if (auto* check = dynamic_cast<pf::Button*>(&control))
        value = check->state() ? "1" : "0";
    else
        value = control.stringValue();
    auto set = camera_->setSetting(name, value);
    // The rows show what the camera holds now (its old value after a refusal).
    refreshValues();
    // Told after the refresh, so the result of the setting is the message that stays.
    tell(set ? ZRFormatString(text("IDGM_KAF_SET"), {label, value}) : set.errorMessage());
}

// Reads all settings again, since setting one may alter others. Without a camera the list is empty
// and nothing changes; a setting without a row gives a null control and is skipped.
void KafWindowController::refreshValues()
{
    auto read = camera_ ? camera_->settings() : pf::Result<std::vector<KafSetting>>(std::vector<KafSetting>());
    if (!read)
        return tell(read.errorMessage());
    for (const auto& s : read.value()) {
        pf::Control* control = controlOfSetting(s.name);
        if (auto* popup = dynamic_cast<pf::PopUpButton*>(control))
            popup->selectItemWithTitle(s.value);
        else if (auto* check = dynamic_cast<pf::Button*>(control))
            check->setState(s.value == "1" ? 1 : 0);
        else if (control)
            control->setStringValue(s.value);
    }
}

void KafWindowController::capture()
{
    if (!camera_ || !camera_->canCapture())
        return;
    // The capture runs inside this call, and the button stays disabled until it returns.
    captureButton_->setEnabled(false);
    auto saved = camera_->captureInto(pictures_);
    captureButton_->setEnabled(true);
    tell(saved ? ZRFormatString(text("IDGM_KAF_SAVED"), {saved.value()}) : saved.errorMessage());
}

void KafWindowController::tell(const std::string& line) { status_->setStringValue(line); }

// The camera is released on closing, not first when this object dies. Later calls to capture or
// settingChanged find null and return.
void KafWindowController::windowWillClose(pf::Window&) { camera_.reset(); }
