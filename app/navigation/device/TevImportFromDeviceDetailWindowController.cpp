/*
 * Builds a modal dialog for import settings and moves them between fields and controls. Most
 * setters store a value and refill the controls from the fields; the user then changes the
 * controls, and onOK reads them back into the fields before ending the modal run. The naming rule
 * makes the same round trip through two inverse steps, controlsFromValues and ruleFromControls,
 * which share the slot and type tables below. adjustControls runs after a refill and after clicks
 * that affect what is enabled or the example name.
 */
#include "app/navigation/device/TevImportFromDeviceDetailWindowController.h"

#include "libraries/iptcdialog/ZRIPTCDialog.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <ctime>

namespace {

std::string text(const char* id) { return ZRAlertDialogController::localized(id); }

// The part types a pop-up offers (the texts between the parts are typed).
constexpr std::array<const char*, 5> kPartTypes{ZRNameElement::kTypeNone, ZRNameElement::kTypeFileName,
                                                ZRNameElement::kTypeShootingDate, ZRNameElement::kTypeShootingTime,
                                                ZRNameElement::kTypeSequence};
// Runs parallel to kPartTypes: a pop-up's item index is used directly as an index into that table,
// so both need the same order and length. Item 2, for instance, is the shooting date in both.
constexpr std::array<const char*, 5> kPartTitles{"IDGZ_KL3_NAME_PART_NONE", "IDGZ_KL3_NAME_PART_FILE_NAME",
                                                 "IDGZ_KL3_NAME_PART_SHOOTING_DATE", "IDGZ_KL3_NAME_PART_SHOOTING_TIME",
                                                 "IDGZ_KL3_NAME_PART_SEQUENCE"};
// The rule's slots the pop-ups and the text fields stand for.
constexpr std::array<std::size_t, 3> kPartSlots{0, 2, 4};
// Pop-ups own the even slots and texts the odd ones, so slots 0 to 4 read in the same order as the
// controls on screen, and none of the five is left unset when a rule is built.
constexpr std::array<std::size_t, 2> kTextSlots{1, 3};

std::shared_ptr<pf::Button> button(const pf::Rect& frame, const char* title, pf::ButtonType type)
{
    auto b = std::make_shared<pf::Button>(frame, type);
    b->setTitle(text(title));
    return b;
}

} // namespace

// The controls are created here because the setters refill them without checking that they exist.
TevImportFromDeviceDetailWindowController::TevImportFromDeviceDetailWindowController() { loadWindow(); }

TevImportFromDeviceDetailWindowController::~TevImportFromDeviceDetailWindowController() { close(); }

void TevImportFromDeviceDetailWindowController::loadWindow()
{
    const double W = 560, H = 300;
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, W, H), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_KL3_IMPORT_DETAIL_TITLE"));
    auto content = window_->contentView();

    keepNames_ = button(pf::Rect(20, H - 40, W - 40, 20), "IDGZ_KL3_IMPORT_KEEP_NAMES", pf::ButtonType::Radio);
    useRule_ = button(pf::Rect(20, H - 66, W - 40, 20), "IDGZ_KL3_IMPORT_NAME_BY_RULE", pf::ButtonType::Radio);
    for (const auto& radio : {keepNames_, useRule_}) {
        // Each handler sets both radios, which keeps exactly one of them on. It captures a raw
        // pointer to its own button: a shared one would make the button own itself through its
        // handler and never be freed.
        radio->setHandler([this, r = radio.get()](pf::Control&) {
            keepNames_->setState(r == keepNames_.get() ? pf::OnState : pf::OffState);
            useRule_->setState(r == useRule_.get() ? pf::OnState : pf::OffState);
            adjustControls();
        });
        content->addSubview(radio);
    }
    // part, text, part, text, part
    double x = 40;
    const double y = H - 100;
    // Lays out five controls in a row: x goes 40, 162, 218, 340, 396, and the last pop-up ends at
    // 514, inside the width of 560.
    for (std::size_t i = 0; i < 3; ++i) {
        parts_[i] = std::make_shared<pf::PopUpButton>(pf::Rect(x, y, 118, 26));
        for (const char* title : kPartTitles)
            parts_[i]->addItemWithTitle(text(title));
        parts_[i]->setHandler([this](pf::Control&) { adjustControls(); });
        content->addSubview(parts_[i]);
        x += 122;
        if (i < 2) {
            texts_[i] = std::make_shared<pf::TextField>(pf::Rect(x, y + 1, 52, 24));
            texts_[i]->setEditable(true);
            texts_[i]->setHandler([this](pf::Control&) { adjustControls(); });
            content->addSubview(texts_[i]);
            x += 56;
        }
    }
    example_ = pf::TextField::labelWithString("");
    example_->setFrame(pf::Rect(40, y - 28, W - 60, 18));
    content->addSubview(example_);

    seqNumCheck_ = button(pf::Rect(20, y - 66, W - 40, 20), "IDGZ_KL3_IMPORT_ADD_SEQ_NUM", pf::ButtonType::Switch);
    content->addSubview(seqNumCheck_);
    iptcCheck_ = button(pf::Rect(20, y - 96, 330, 20), "IDGZ_KL3_IMPORT_ADD_IPTC", pf::ButtonType::Switch);
    iptcCheck_->setHandler([this](pf::Control&) { adjustControls(); });
    content->addSubview(iptcCheck_);
    iptcButton_ = button(pf::Rect(360, y - 101, 180, 28), "IDGZ_KL3_IMPORT_IPTC_INFO", pf::ButtonType::MomentaryPushIn);
    iptcButton_->setHandler([this](pf::Control&) { editIPTCInfo(); });
    content->addSubview(iptcButton_);

    ok_ = button(pf::Rect(W - 116, 14, 96, 28), "IDGZ_OK", pf::ButtonType::MomentaryPushIn);
    ok_->setKeyEquivalent("\r");
    ok_->setHandler([this](pf::Control&) { onOK(); });
    auto cancel = button(pf::Rect(W - 220, 14, 96, 28), "IDGZ_CANCEL", pf::ButtonType::MomentaryPushIn);
    cancel->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); });
    content->addSubview(ok_);
    content->addSubview(cancel);
    if (auto* l = ZRLocalize::getLocalizeObject())
        l->localizeObjectsRelativeTo(content.get());
    controlsFromValues();
}

void TevImportFromDeviceDetailWindowController::controlsFromValues()
{
    keepNames_->setState(useOriginalFileName_ ? pf::OnState : pf::OffState);
    useRule_->setState(useOriginalFileName_ ? pf::OffState : pf::OnState);
    const auto rule = namingRule_ ? namingRule_ : ZRCompositeNameElement::importRule();
    for (std::size_t i = 0; i < 3; ++i) {
        // The element is used without a null check, so a rule must yield an element for each of
        // the slots 0 to 4.
        const std::string& type = rule->elementAtIndex(kPartSlots[i])->type();
        // Stays 0, the "none" part, for a type the pop-ups do not offer; pressing OK then stores
        // "none" in that slot.
        long index = 0;
        for (std::size_t t = 0; t < kPartTypes.size(); ++t)
            if (type == kPartTypes[t])
                index = long(t);
        parts_[i]->selectItemAtIndex(index);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const pf::Value s = rule->elementAtIndex(kTextSlots[i])->valueForKey("string");
        texts_[i]->setStringValue(s.isString() ? s.stringValue() : std::string());
    }
    seqNumCheck_->setState(addSeqNumToDup_ ? pf::OnState : pf::OffState);
    iptcCheck_->setState(addIPTC_ ? pf::OnState : pf::OffState);
    adjustControls();
}

// Builds a new rule on each call, so callers holding the current namingRule_ are not affected by
// edits that are still in the controls.
std::shared_ptr<ZRCompositeNameElement> TevImportFromDeviceDetailWindowController::ruleFromControls() const
{
    auto rule = std::make_shared<ZRCompositeNameElement>();
    for (std::size_t i = 0; i < 3; ++i) {
        const long index = parts_[i]->indexOfSelectedItem();
        // A pop-up without a selection, or with an index past the table, gives the "none" part.
        const char* type = index >= 0 && std::size_t(index) < kPartTypes.size() ? kPartTypes[std::size_t(index)]
                                                                                   : ZRNameElement::kTypeNone;
        rule->setElement_atIndex(std::make_shared<ZRNameElement>(type), kPartSlots[i]);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        auto s = std::make_shared<ZRNameElement>(ZRNameElement::kTypeString);
        s->setValue_forKey(pf::Value(texts_[i]->stringValue()), "string");
        rule->setElement_atIndex(s, kTextSlots[i]);
    }
    return rule;
}

std::string TevImportFromDeviceDetailWindowController::exampleName() const
{
    // 2024-05-17 14:30:05, the third file of the import.
    ZRNameContext c;
    c.fileName = "IMG_0001.JPG";
    // Read as seconds since 1970 in UTC, this is 52205 seconds after midnight of that day: 14 *
    // 3600 + 30 * 60 + 5.
    c.shootingDate = 1715956205;
    c.importDate = c.shootingDate;
    c.sequence = 3;
    return ruleFromControls()->nameForContext(c);
}

void TevImportFromDeviceDetailWindowController::adjustControls()
{
    const bool rule = useRule_->state() == pf::OnState;
    for (const auto& p : parts_)
        p->setEnabled(rule);
    for (const auto& t : texts_)
        t->setEnabled(rule);
    // With the original names kept there is no rule to show, so the example is cleared rather than
    // left stale.
    example_->setStringValue(rule ? ZRAlertDialogController::localized("IDGZ_KL3_IMPORT_NAME_EXAMPLE") + " " + exampleName()
                                  : std::string());
    iptcButton_->setEnabled(iptcCheck_->state() == pf::OnState);
}

void TevImportFromDeviceDetailWindowController::editIPTCInfo()
{
    ZRIPTCDialog dialog;
    dialog.setDialogType(kZRIPTCOptionViewType);
    if (iptcInfo_)
        dialog.setIPTCData(*iptcInfo_);
    // Only an answer of 1 replaces the stored information; otherwise iptcInfo_ stays as it was,
    // empty or not.
    if (dialog.showDialog("JPEG") == 1)
        iptcInfo_ = dialog.getEditedIPTCData();
}

// Like the other setters that refill the controls, this one overwrites edits in all of them that
// onOK has not stored yet, so set the values before the dialog is run.
void TevImportFromDeviceDetailWindowController::setUseOriginalFileName(bool on)
{
    useOriginalFileName_ = on;
    controlsFromValues();
}

void TevImportFromDeviceDetailWindowController::setNamingRule(std::shared_ptr<ZRCompositeNameElement> rule)
{
    namingRule_ = rule ? std::move(rule) : ZRCompositeNameElement::importRule();
    controlsFromValues();
}

void TevImportFromDeviceDetailWindowController::setAddSeqNumToDup(bool on)
{
    addSeqNumToDup_ = on;
    controlsFromValues();
}

void TevImportFromDeviceDetailWindowController::setAddIPTC(bool on)
{
    addIPTC_ = on;
    controlsFromValues();
}

void TevImportFromDeviceDetailWindowController::showWindow()
{
    window_->center();
    window_->makeKeyAndOrderFront();
}

int TevImportFromDeviceDetailWindowController::runModal()
{
    window_->center();
    // Folds the modal result to two answers: any code other than 1 counts as Cancel.
    return pf::Application::sharedApplication().runModalForWindow(*window_) == 1 ? 1 : 0;
}

// The control states are stored before the modal run is stopped, so the caller of runModal finds
// them complete when it gets 1.
void TevImportFromDeviceDetailWindowController::onOK()
{
    useOriginalFileName_ = keepNames_->state() == pf::OnState;
    namingRule_ = ruleFromControls();
    addSeqNumToDup_ = seqNumCheck_->state() == pf::OnState;
    addIPTC_ = iptcCheck_->state() == pf::OnState;
    pf::Application::sharedApplication().stopModalWithCode(1);
}

void TevImportFromDeviceDetailWindowController::close()
{
    if (window_)
        window_->orderOut();
}
