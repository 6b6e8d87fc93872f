// The preferences' controls while the dialog is open: enabling rules, warnings,
// presets, photo editors, colour management, screens and colour marks.
#include "libraries/optiondialog/ZROptionDlgController.h"

#include "libraries/optiondialog/ZRPhotoshopSearcher.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Formatter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/shellparts/ZRUtilsShell.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <cmath>

namespace {

// Handlers here read one control's selection and from it set the enabled or selected state of the
// controls that depend on it. They also call each other directly: changeMode runs the RAW and JPEG
// rule, and adjustScreenControls ends by running the photo editor rules. Three separate printer
// matrices behave as one radio group through changePrinterProfileOption, while setPrinterGroup and
// printerGroupTag translate that group to and from a number. For colour marks, setupColorMarks
// fills the pop-ups in palette order, and storeColorMarks relies on the same order to turn a
// selected index back into a colour.
pf::ImageRef swatch(const pf::Color& color, pf::Size size) {
    auto image = pf::Image::imageWithSize(size);
    image->lockFocus();
    if (auto* g = pf::GraphicsContext::current()) {
        g->setFillColor(color);
        g->fillRect(pf::Rect(0, 0, size.width, size.height));
        g->setStrokeColor(pf::Color::colorWithCalibratedWhite(0.45));
        // The half-unit inset keeps the outline within the image: for 90 by 14 it runs from 0.5 to
        // 89.5 across and from 0.5 to 13.5 down.
        g->strokeRect(pf::Rect(0.5, 0.5, size.width - 1, size.height - 1));
    }
    image->unlockFocus();
    return image;
}

bool sameColor(const pf::Color& a, const ZRDBColor& b) {
    // The tolerance is about half of one 8-bit step, so rounding is forgiven but neighbouring
    // levels stay distinct: 100/255 and a stored 0.392 differ by about 0.0002 and match, while
    // 100/255 and 101/255 differ by about 0.0039 and do not.
    auto near = [](double x, double y) { return std::fabs(x - y) < 1.0 / 512; };
    return near(a.red, b.red) && near(a.green, b.green) && near(a.blue, b.blue) && near(a.alpha, b.alpha);
}

} // namespace

void ZROptionDlgController::changeCreateRawJpegGroups(pf::Object*) {
    rawJpegMainFormatMatrix->setEnabled(createRawJpegGroupCheck->state() != 0);
}

void ZROptionDlgController::toggleManagePerson(pf::Object*) {
    // The check has already changed when this runs, so a refused question has to switch it back
    // on; an accepted one leaves it off.
    if (useFaceDetectionCheck->state() == 0) {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        if (!alert.doAlertWithYESorNO("IDGM_KL3_CONNOT_USE_MANAGE_PERSON")) useFaceDetectionCheck->setState(1);
        return;
    }
    // Switching the check on shows the notice once; the flag set below silences it for later
    // switches.
    if (didShowFaceDetectNextTime_) return;
    ZRAlertDialogController alert;
    alert.setFromWindow(window_.get());
    alert.doAlert("IDGM_KL3_SEACH_PERSON_AGAIN");
    didShowFaceDetectNextTime_ = true;
}

void ZROptionDlgController::doSelectRawPreviewQuality(pf::Object*) {
    const int tag = int(rawPreviewQualityRadioBox->selectedTag());
    // The warning belongs to the change into 0, not to the value itself: going from 1 to 0 warns,
    // clicking 0 again does not. This is why the previous tag is kept in rawPreviewQuality_ and
    // replaced only after the test.
    if (tag == 0 && rawPreviewQuality_ != 0) {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        alert.doAlert("IDGM_KV2_CPU_USAGE_STANDARD_WARNING");
    }
    rawPreviewQuality_ = tag;
}

void ZROptionDlgController::chooseSkinDesign(pf::Object*) {
    const long tag = skinDesignPopup->selectedTag();
    // Any tag other than 0 and 1 is ignored before changedSkin_ is touched. For the two known tags
    // the skin is switched right away, and the flag is set even when there is no delegate to do
    // it.
    if (tag != 0 && tag != 1) return;
    if (auto* delegate = applicationDelegate()) delegate->skinChangeTo(tag == 1 ? "tsb2" : "tsb");
    changedSkin_ = true;
}

void ZROptionDlgController::changeMode(pf::Object*) {
    changedMode_ = true;
    const long mode = modePopup->selectedTag();
    // Modes 0 and 1 are presets for the display checks, with automatic play set the opposite way:
    // mode 1 turns the eight checks on and autoPlayCheck off. Another mode leaves these nine as
    // they are, but the settings after this block are reset whatever the mode.
    if (mode == 0 || mode == 1) {
        const int on = mode == 1 ? 1 : 0;
        for (auto* b : {displayFilenameInThumbCheck.get(), displayDateInThumbCheck.get(),
                        displayColorMarkAndRotateCheck.get(), visibleColorMarksInControlAreaCheck.get(),
                        displayShowToolTipInThumbCheck.get(), visibleStatusBarCheck.get(),
                        displayFullScreenExtraPaletteCheck.get(), showImageInfoCheck.get()})
            b->setState(on);
        autoPlayCheck->setState(1 - on);
    }
    createRawJpegGroupCheck->setState(1);
    rawJpegMainFormatMatrix->selectCellWithTag(0);
    // Must follow the setState above, because the handler reads the check to decide whether the
    // matrix is enabled.
    changeCreateRawJpegGroups(createRawJpegGroupCheck.get());
    dontCreateGroupCheck->setState(0);
    autoSelectDeviceCheck->setState(1);
}

// The outer switch of the photo editor controls. When an external editor is on, the choice between
// pop-up and path is left to doPhotoshopSwitch; when it is off, all six controls are disabled
// whatever that inner choice says.
void ZROptionDlgController::doRegExeSwitch(pf::Object*) {
    if (useExtImageAppMatrix->selectedTag() != 0) {
        usePhotoshopMatrix->setEnabled(true);
        transfer16bitCheck->setEnabled(true);
        exEditUseAspectInfoCheck->setEnabled(true);
        doPhotoshopSwitch(usePhotoshopMatrix.get());
    } else {
        // The casts give the braced list a single element type; with the different control
        // pointers the loop could not deduce one.
        for (pf::Control* c : {static_cast<pf::Control*>(usePhotoshopMatrix.get()), static_cast<pf::Control*>(photoshopPop.get()),
                               static_cast<pf::Control*>(exeditImgPath.get()), static_cast<pf::Control*>(exeditImgButton.get()),
                               static_cast<pf::Control*>(transfer16bitCheck.get()),
                               static_cast<pf::Control*>(exEditUseAspectInfoCheck.get())})
            c->setEnabled(false);
    }
}

// Tag 0 takes the editor from the pop-up, any other tag from the path field and its button, so
// just one side is enabled. It does not look at useExtImageAppMatrix, which is why doRegExeSwitch
// calls it only in its enabled branch.
void ZROptionDlgController::doPhotoshopSwitch(pf::Object*) {
    const bool popup = usePhotoshopMatrix->selectedTag() == 0;
    photoshopPop->setEnabled(popup);
    exeditImgPath->setEnabled(!popup);
    exeditImgButton->setEnabled(!popup);
}

void ZROptionDlgController::setupPhotoshopPopup() {
    for (const auto& editor : ZRPhotoshopSearcher::searchPhotoshop()) {
        if (!editor.isDictionary()) continue;
        const auto& d = editor.dictionaryValue();
        auto name = d.find("name"), path = d.find("path");
        // An editor without a name or path is skipped, as is one whose name is not a string. The
        // type of the path is not checked here; photoEditorPath does that when it reads the item
        // back.
        if (name == d.end() || path == d.end() || !name->second.isString()) continue;
        auto item = pf::MenuItem::itemWithTitle(name->second.stringValue());
        item->setRepresentedObject(path->second);
        photoshopPop->menu()->addItem(item);
    }
    if (photoshopPop->indexOfSelectedItem() < 0 && photoshopPop->numberOfItems() > 0) photoshopPop->selectItemAtIndex(0);
    photoshopPop->synchronizeTitleAndSelectedItem();
}

void ZROptionDlgController::doRefreshPhotoshopButton(pf::Object*) {
    setupPhotoshopPopup();
    photoshopPop->setNeedsDisplay();
}

void ZROptionDlgController::changeMonitorProfileOption(pf::Object*) {
    // Tag 2 is the choice that uses a profile file, and checkPaths demands an existing file for
    // the same tag only.
    const bool file = monitorProfileRadioBox->selectedTag() == 2;
    monitorProfileTextField->setEnabled(file);
    monitorProfileButton->setEnabled(file);
}

void ZROptionDlgController::doPrinterProfileSwitch(pf::Object*) {
    const bool file = printerProfileRadioBox->selectedTag() != 0;
    printerProfileTextField->setEnabled(file);
    printerProfileButton->setEnabled(file);
    printerProfilePop->setEnabled(file);
}

// Makes the three matrices act as one radio group: the other two lose their selection, then the
// given one gets its cell. The group should be one of the three; a different pointer would clear
// them all and leave the profile controls unchanged.
void ZROptionDlgController::changePrinterProfileOption(pf::Matrix* group) {
    pf::Matrix* groups[] = {printerByApplicationMatrix.get(), printerByPrinterMatrix.get(), printerNoneMatrix.get()};
    for (auto* g : groups)
        if (g != group) g->selectCellAtRow_column(-1, -1);
    if (group == printerByApplicationMatrix.get()) {
        group->selectCellWithTag(1);
        printerProfileRadioBox->setEnabled(true);
        // Enabling the radio box is not enough, since the field, button and pop-up depend on which
        // of its cells is selected.
        doPrinterProfileSwitch(printerProfileRadioBox.get());
    } else if (group == printerByPrinterMatrix.get() || group == printerNoneMatrix.get()) {
        group->selectCellWithTag(group == printerByPrinterMatrix.get() ? 2 : 0);
        printerProfileRadioBox->setEnabled(false);
        printerProfileTextField->setEnabled(false);
        printerProfileButton->setEnabled(false);
        printerProfilePop->setEnabled(false);
    }
}

void ZROptionDlgController::setPrinterGroup(long tag) {
    switch (tag) {
    case 1: changePrinterProfileOption(printerByApplicationMatrix.get()); break;
    case 2: changePrinterProfileOption(printerByPrinterMatrix.get()); break;
    case 0: changePrinterProfileOption(printerNoneMatrix.get()); break;
    // An unknown tag clears all three groups and leaves the enabled state of the profile controls
    // alone.
    default:
        for (auto* g : {printerByApplicationMatrix.get(), printerByPrinterMatrix.get(), printerNoneMatrix.get()})
            g->selectCellAtRow_column(-1, -1);
    }
}

// Works out the number from whichever matrix has a selected cell. The value 2 is also the answer
// when nothing is selected, so a tag unknown to setPrinterGroup, such as 5, reads back as 2.
long ZROptionDlgController::printerGroupTag() const {
    if (printerByApplicationMatrix->selectedCell()) return 1;
    if (printerNoneMatrix->selectedCell()) return 0;
    return 2;
}

void ZROptionDlgController::changeColorManagement(pf::Object*) {
    if (colorManagementCheck->state() == 0) return;
    // Switching colour management on keeps the application group if it is selected; otherwise the
    // printer group is taken, which also replaces a selection in printerNoneMatrix.
    changePrinterProfileOption(printerByApplicationMatrix->selectedCell() ? printerByApplicationMatrix.get()
                                                                         : printerByPrinterMatrix.get());
}

void ZROptionDlgController::adjustScreenControls() {
    const int n = int(pf::Screen::screens().size());
    // The upper limit stays at 1 or more even if no screen is reported, so the range never turns
    // upside down.
    const int top = std::max(n, 1);
    multiMonitorStepper->setMinValue(1);
    multiMonitorStepper->setMaxValue(top);
    auto formatter = std::make_shared<pf::NumberFormatter>();
    formatter->setMinimum(1);
    formatter->setMaximum(top);
    formatter->setAllowsFloats(false);
    multiMonitorTextField->setFormatter(formatter);
    const bool several = n >= 2;
    multiMonitorCheck->setEnabled(several);
    multiMonitorStepper->setEnabled(several);
    multiMonitorTextField->setEnabled(several);
    if (!several) {
        multiMonitorStepper->setIntValue(1);
        multiMonitorTextField->setIntValue(1);
    }
    const int v = multiMonitorTextField->intValue();
    // A number beyond the present screens falls back to 1, not to the nearest valid one: with two
    // screens, 3 becomes 1. The field and the stepper are set together to stay in step.
    if (v > n || v < 1) {
        multiMonitorTextField->setIntValue(1);
        multiMonitorStepper->setIntValue(1);
    }
    doRegExeSwitch(useExtImageAppMatrix.get());
}

void ZROptionDlgController::setupThumbBackColorPop() {
    auto* information = ZRInformation::getInformationObject();
    for (long i = 0; information && i < thumbBackColorPop->numberOfItems(); ++i)
        if (auto color = information->getThumbViewBackColorByIndex(i))
            thumbBackColorPop->itemAtIndex(i)->setImage(swatch(*color, pf::Size(100, 12)));
}

std::vector<pf::Color> ZROptionDlgController::colorMarkColors() { return ZRUtilsGetColorMarkColors(); }

void ZROptionDlgController::setupColorMarks() {
    const auto colors = colorMarkColors();
    pf::PopUpButton* pops[] = {colorMark1Pop.get(), colorMark2Pop.get(), colorMark3Pop.get()};
    pf::TextField* names[] = {colorMark1NameField.get(), colorMark2NameField.get(), colorMark3NameField.get()};
    for (int n = 0; n < 3; ++n) {
        pops[n]->removeAllItems();
        for (std::size_t i = 0; i < colors.size(); ++i) {
            auto item = pf::MenuItem::itemWithTitle("");
            item->setTag(long(i));
            item->setImage(swatch(colors[i], pf::Size(90, 14)));
            pops[n]->menu()->addItem(item);
        }
        // Marks are numbered from 1 while the arrays start at 0, so the first pop-up shows mark 1.
        const auto mark = ZRDBColorMark::colorMarkWhich(n + 1);
        // A colour that is not in the palette leaves the pop-up without a choice (and the mark as it is).
        long chosen = -1;
        if (mark)
            for (std::size_t i = 0; i < colors.size(); ++i)
                if (sameColor(colors[i], mark->color())) chosen = long(i);
        pops[n]->selectItemAtIndex(chosen);
        if (mark && !mark->identifier().empty()) names[n]->setStringValue(mark->identifier());
    }
}

void ZROptionDlgController::storeColorMarks() {
    const auto colors = colorMarkColors();
    pf::PopUpButton* pops[] = {colorMark1Pop.get(), colorMark2Pop.get(), colorMark3Pop.get()};
    pf::TextField* names[] = {colorMark1NameField.get(), colorMark2NameField.get(), colorMark3NameField.get()};
    pf::Array changedColors, changedNames;
    for (int n = 0; n < 3; ++n) {
        auto mark = ZRDBColorMark::colorMarkWhich(n + 1);
        if (!mark) continue;
        const long i = pops[n]->indexOfSelectedItem();
        // The range test also covers -1, the pop-up without a choice. A colour equal to the
        // present one is not written, so an untouched pop-up causes no change and no notice.
        if (i >= 0 && std::size_t(i) < colors.size() && !sameColor(colors[std::size_t(i)], mark->color())) {
            const pf::Color& c = colors[std::size_t(i)];
            if (mark->setColor(ZRDBColor{c.red, c.green, c.blue, c.alpha})) changedColors.push_back(pf::Value(n + 1));
        }
        const std::string name = names[n]->stringValue();
        // An empty field keeps the old name. The mark's number is recorded only if setIdentifier
        // reports success, as with setColor above.
        if (!name.empty() && name != mark->identifier() && mark->setIdentifier(name)) changedNames.push_back(pf::Value(n + 1));
    }
    // Without a successful change nothing is posted. Otherwise the notice carries only the lists
    // that have entries: recolouring mark 2 and renaming mark 3 gives colors with 2 and
    // identifiers with 3.
    if (changedColors.empty() && changedNames.empty()) return;
    defaults_.synchronize();
    pf::Dictionary info;
    if (!changedColors.empty()) info["colors"] = pf::Value(changedColors);
    if (!changedNames.empty()) info["identifiers"] = pf::Value(changedNames);
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo("zrColorMarkChangeNotification", this, info);
}

void ZROptionDlgController::doDeleteAllMarks(pf::Object*) {
    // Paths are gathered from all marks first and removed in one call, so the marks are not
    // altered while they are being walked.
    std::vector<std::string> paths;
    for (const auto& mark : ZRDBColorMark::colorMarks())
        if (mark)
            for (const auto& p : mark->paths()) paths.push_back(p);
    if (!paths.empty()) ZRDBColorMark::removeMark(paths);
}

void ZROptionDlgController::doPrivacyPolicy(pf::Object*) { ZRAlertDialogController::showPrivacyPolicy(window_.get()); }
