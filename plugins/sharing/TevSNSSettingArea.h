// TevSNSSettingArea: the base of the services' option panes. The plug-in puts the
// pane's view into its option placeholder and reaches the pane only through these
// operations. Every pane offers the two common options (automatic correction,
// removing the location); a pane that changes whether an upload is possible posts
// "TevSNSSettingAreaNeedUpdateUploadButton" with itself as object.
#pragma once

#include "plugins/sharing/TevSNSSetting.h"

#include "platform/Object.h"
#include "platform/ui/Color.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf {
class Button;
class Matrix;
class PopUpButton;
class TextField;
class View;
struct Rect;
} // namespace pf
class TevSNSUploadListController;

inline constexpr const char* kTevSNSSettingAreaNeedUpdateUploadButton = "TevSNSSettingAreaNeedUpdateUploadButton";

class TevSNSSettingArea : public pf::Object {
public:
    TevSNSSettingArea();
    ~TevSNSSettingArea() override;
    std::string className() const override { return "TevSNSSettingArea"; }

    const std::shared_ptr<pf::View>& areaView() const { return areaView_; }
    void setUploadListController(std::shared_ptr<TevSNSUploadListController> list) { list_ = std::move(list); }
    const std::shared_ptr<TevSNSUploadListController>& uploadListController() const { return list_; }
    pf::Button* doAutoImageCorrectionCheck() const { return autoCorrection_.get(); }
    pf::Button* removeGPSDataCheck() const { return removeGPS_.get(); }

    virtual void loadFromUserDefaults() {}
    virtual void informationDidUpdate(TevSNSSetting&) {}
    virtual bool checkCanUpload() { return true; }
    virtual void uploadListControllerPreventOverCountFiles(TevSNSUploadListController&) {}
    // Base: the two common options (a missing check box counts as off).
    virtual void collectOptionIntoSetting(TevSNSSetting& setting);
    virtual void saveToUserDefaults() {}
    bool isChanged() const { return changed_; }
    void setChanged(bool c) { changed_ = c; }
    const std::shared_ptr<TevSNSSetting>& setting() const { return setting_; }
    void setSetting(std::shared_ptr<TevSNSSetting> s) { setting_ = std::move(s); }

protected:
    // The pane's root view with the two common check boxes at its bottom; subclasses
    // add their controls above them.
    void makeAreaView(double width, double height);
    void postNeedUpdateUploadButton();
    // A label of the text at y, from x to 12 points before the pane's right edge, in
    // the skin's text colour readable on the pane's background.
    std::shared_ptr<pf::TextField> addLabel(const std::string& text, double y, double x = 12);
    // The text colour that reads on the pane's skinned background; a check box or radio
    // button given it.
    static std::optional<pf::Color> paneTextColor();
    static void readOnPane(pf::Button& button);
    // A column of radio buttons, one per (tag, text ID).
    std::shared_ptr<pf::Matrix> addRadioMatrix(const pf::Rect& frame, const std::vector<std::pair<long, const char*>>& cells);
    // A pop-up of sizes: the text IDs' items tagged 1, 2, ...
    std::shared_ptr<pf::PopUpButton> addSizePopUp(const pf::Rect& frame, const std::vector<const char*>& ids);

    std::shared_ptr<pf::View> areaView_;
    std::shared_ptr<pf::Button> autoCorrection_, removeGPS_;

private:
    bool changed_ = false;
    std::shared_ptr<TevSNSUploadListController> list_;
    std::shared_ptr<TevSNSSetting> setting_;
};
