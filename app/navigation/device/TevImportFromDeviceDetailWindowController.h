// TevImportFromDeviceDetailWindowController: the details dialog of the device import
// pane ("TevImportFromDeviceDetail"): keep the device's file names or name the files
// by a rule (three parts with two texts between them, shown with an example), add a
// sequence number to a name that is taken, and add IPTC information to the pictures
// of the next import (edited in the IPTC dialog). runModal answers 1 for OK, with
// the values read back from the controls, and 0 for Cancel, leaving them as given.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"
#include "sdk/catalogue/ZRNameElement.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Button;
class PopUpButton;
class TextField;
class Window;
} // namespace pf

class TevImportFromDeviceDetailWindowController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "TevImportFromDeviceDetail";

    TevImportFromDeviceDetailWindowController();
    ~TevImportFromDeviceDetailWindowController() override;
    std::string className() const override { return "TevImportFromDeviceDetailWindowController"; }

    void showWindow();
    int runModal();
    void close();

    bool useOriginalFileName() const { return useOriginalFileName_; }
    void setUseOriginalFileName(bool on);
    const std::shared_ptr<ZRCompositeNameElement>& namingRule() const { return namingRule_; }
    void setNamingRule(std::shared_ptr<ZRCompositeNameElement> rule);
    bool addSeqNumToDup() const { return addSeqNumToDup_; }
    void setAddSeqNumToDup(bool on);
    const std::optional<pf::Dictionary>& iptcInfo() const { return iptcInfo_; }
    void setIptcInfo(std::optional<pf::Dictionary> info) { iptcInfo_ = std::move(info); }
    bool addIPTC() const { return addIPTC_; }
    void setAddIPTC(bool on);

    // The example name the dialog shows for the rule as the controls stand.
    std::string exampleName() const;
    void editIPTCInfo();

    pf::Window* window() const { return window_.get(); }
    const std::shared_ptr<pf::Button>& keepNamesRadio() const { return keepNames_; }
    const std::shared_ptr<pf::Button>& ruleRadio() const { return useRule_; }
    const std::shared_ptr<pf::PopUpButton>& partPopUp(std::size_t which) const { return parts_.at(which); }
    const std::shared_ptr<pf::TextField>& textField(std::size_t which) const { return texts_.at(which); }
    const std::shared_ptr<pf::Button>& addSeqNumCheck() const { return seqNumCheck_; }
    const std::shared_ptr<pf::Button>& addIPTCCheck() const { return iptcCheck_; }
    const std::shared_ptr<pf::Button>& iptcButton() const { return iptcButton_; }
    const std::shared_ptr<pf::TextField>& exampleField() const { return example_; }
    const std::shared_ptr<pf::Button>& okButton() const { return ok_; }

private:
    // TevImportFromDeviceDetail
    void loadWindow();
    void controlsFromValues();
    std::shared_ptr<ZRCompositeNameElement> ruleFromControls() const;
    void adjustControls();
    void onOK();

    bool useOriginalFileName_ = true, addSeqNumToDup_ = true, addIPTC_ = false;
    std::shared_ptr<ZRCompositeNameElement> namingRule_ = ZRCompositeNameElement::importRule();
    std::optional<pf::Dictionary> iptcInfo_;
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::Button> keepNames_, useRule_, seqNumCheck_, iptcCheck_, iptcButton_, ok_;
    std::array<std::shared_ptr<pf::PopUpButton>, 3> parts_;
    std::array<std::shared_ptr<pf::TextField>, 2> texts_;
    std::shared_ptr<pf::TextField> example_;
};
