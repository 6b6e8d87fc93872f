/*
 * Gathers the type records from ZRInformation, shows one check box for each and keeps the records
 * left checked on OK. loadWindow fills types_ and buttons_ together, and the rest relies on their
 * sharing an index: button i stands for record i. runModalWithCheckedRecords sets the boxes and
 * then blocks in the modal loop; ok() and cancel() leave that loop with 1 or 0, which becomes its
 * result. The static helpers need no dialog and can be used alone.
 */
#include "sdk/ui/ZRSelectFileTypeDialogController.h"

#include "platform/ModalSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>

namespace {

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// A record that is no dictionary, or has no string under "string", gives an empty name.
std::string nameOf(const pf::Value& record)
{
    if (!record.isDictionary())
        return {};
    auto it = record.dictionaryValue().find("string");
    return it != record.dictionaryValue().end() && it->second.isString() ? it->second.stringValue() : std::string();
}

// "JPEG (jpg, jpeg)"
std::string titleOf(const pf::Value& record)
{
    std::string title = nameOf(record), list;
    if (record.isDictionary())
        if (auto it = record.dictionaryValue().find("extensions"); it != record.dictionaryValue().end() && it->second.isArray())
            for (const auto& e : it->second.arrayValue())
                if (e.isString())
                    list += (list.empty() ? "" : ", ") + e.stringValue();
    // Without extensions the name stands alone, with no empty brackets.
    return list.empty() ? title : title + " (" + list + ")";
}

constexpr double kWidth = 360, kHeight = 380, kRow = 22;

} // namespace

pf::Array ZRSelectFileTypeDialogController::handledFileTypes()
{
    pf::Array out;
    ZRInformation* info = ZRInformation::getInformationObject();
    if (!info)
        return out;
    // This order becomes the order of the check boxes, and so of the checked records.
    for (const pf::Array& types : {info->getDealedImageFileTypes(), info->getDealedMovieFileTypes(), info->getDealedSoundFileTypes()})
        for (const auto& t : types)
            if (t.isDictionary())
                out.push_back(t);
    return out;
}

pf::Array ZRSelectFileTypeDialogController::extensionsOfRecords(const pf::Array& records)
{
    pf::Array out;
    // Nothing is merged: an extension listed in two records appears twice.
    for (const auto& r : records)
        if (r.isDictionary())
            if (auto it = r.dictionaryValue().find("extensions"); it != r.dictionaryValue().end() && it->second.isArray())
                for (const auto& e : it->second.arrayValue())
                    if (e.isString())
                        out.push_back(e);
    return out;
}

pf::WindowRef ZRSelectFileTypeDialogController::loadWindow()
{
    types_ = handledFileTypes();
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, kWidth, kHeight), pf::TitledWindowMask);
    w->setIdentifier(kWindowIdentifier);
    w->setTitle(text("IDGZ_SELECT_FILE_TYPE_TITLE"));
    auto prompt = pf::TextField::labelWithString(text("IDGZ_SELECT_FILE_TYPE_PROMPT"));
    prompt->setFrame(pf::Rect(16, kHeight - 34, kWidth - 32, 20));
    w->contentView()->addSubview(prompt);
    const double listHeight = kHeight - 40 - 56;
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(16, 56, kWidth - 32, listHeight));
    scroll->setHasVerticalScroller(true);
    // The list is 284 high, and the document is never shorter: 12 types need 272 and get 284,
    // while 20 types need 448 and scroll.
    const double docHeight = std::max(listHeight, kRow * double(types_.size()) + 8);
    auto doc = std::make_shared<pf::View>(pf::Rect(0, 0, kWidth - 32 - 16, docHeight));
    buttons_.clear();
    for (std::size_t i = 0; i < types_.size(); ++i) {
        // Rows are placed from the top down by subtracting from docHeight: at 448 the first button
        // has y 422 and the second y 400.
        auto b = std::make_shared<pf::Button>(pf::Rect(6, docHeight - 4 - kRow * double(i + 1), kWidth - 32 - 28, kRow - 2),
                                              pf::ButtonType::Switch);
        b->setTitle(titleOf(types_[i]));
        b->setTag(kFirstTypeTag + long(i));
        doc->addSubview(b);
        buttons_.push_back(b);
    }
    scroll->setDocumentView(doc);
    w->contentView()->addSubview(scroll);
    // The handlers hold the controller weakly, since the buttons belong to it through the window
    // and a strong reference would keep it alive in a circle.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto cancel = std::make_shared<pf::Button>(pf::Rect(kWidth - 224, 12, 100, 30));
    cancel->setTitle(text("IDGZ_CANCEL"));
    cancel->setTag(kCancelButton);
    cancel->setHandler([weak](pf::Control& c) {
        if (auto s = std::static_pointer_cast<ZRSelectFileTypeDialogController>(weak.lock()))
            s->cancel(&c);
    });
    w->contentView()->addSubview(cancel);
    okButton_ = std::make_shared<pf::Button>(pf::Rect(kWidth - 116, 12, 100, 30));
    okButton_->setTitle(text("IDGZ_OK"));
    okButton_->setTag(kOKButton);
    okButton_->setKeyEquivalent("\r");
    okButton_->setHandler([weak](pf::Control& c) {
        if (auto s = std::static_pointer_cast<ZRSelectFileTypeDialogController>(weak.lock()))
            s->ok(&c);
    });
    w->contentView()->addSubview(okButton_);
    w->center();
    return w;
}

const std::vector<std::shared_ptr<pf::Button>>& ZRSelectFileTypeDialogController::typeButtons()
{
    // Asking for the window comes first, because buttons_ is filled only in loadWindow.
    window();
    return buttons_;
}

bool ZRSelectFileTypeDialogController::runModalWithCheckedRecords(const pf::Array& checked)
{
    auto w = window();
    if (!w)
        return false;
    // Each box is set on or off on every run, so ticks from an earlier run do not linger.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const std::string name = nameOf(types_[i]);
        const bool on = std::any_of(checked.begin(), checked.end(), [&](const pf::Value& r) { return nameOf(r) == name; });
        buttons_[i]->setState(on ? pf::OnState : pf::OffState);
    }
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*w);
    w->orderOut();
    // Only ok() stops with 1. After any other code checked_ still holds the result of the last
    // accepted run.
    return code == 1;
}

void ZRSelectFileTypeDialogController::ok(pf::Object*)
{
    // Collected in a local array, so that a refused OK leaves checked_ as it was.
    pf::Array checked;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->state() == pf::OnState)
            checked.push_back(types_[i]);
    if (checked.empty()) {
        // No type would find nothing: the dialog stays.
        ZRAlertDialogController alert;
        alert.doAlert("IDGM_ZR5_ERR_SPECIFY_KIND_OF_FILE");
        return;
    }
    checked_ = std::move(checked);
    pf::stopModalWithCode(1);
}

void ZRSelectFileTypeDialogController::cancel(pf::Object*) { pf::stopModalWithCode(0); }
