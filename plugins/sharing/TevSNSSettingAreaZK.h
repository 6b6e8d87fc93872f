// TevSNSSettingAreaZK: the photo storage service's option pane ("TevSNSZK"): upload
// into a new album (its name, at most 64 characters on one line) or into one of the
// member's albums chosen from a pop-up ("Trip (12)"). The existing-album choice is
// offered only while the pop-up lists albums. The plug-in registers the pane for the
// manager's two notices: albums about to be read (the pop-up says so while empty)
// and a new album made by an upload task (the pane chooses it).
#pragma once

#include "plugins/sharing/TevSNSSettingArea.h"

#include "platform/ui/TextField.h"

#include <memory>
#include <string>

namespace pf {
class Matrix;
class Menu;
class Notification;
class PopUpButton;
} // namespace pf
class TevSNSZKAlbumInfo;

class TevSNSSettingAreaZK : public TevSNSSettingArea, public pf::TextFieldDelegate {
public:
    TevSNSSettingAreaZK();
    ~TevSNSSettingAreaZK() override;
    std::string className() const override { return "TevSNSSettingAreaZK"; }

    void awakeFromNib();
    void albumActionDidChange(pf::Object* sender);
    void adjustControlState();
    bool isCreateNewAlbum() const;
    void setIsCreateNewAlbum(bool on);
    std::string newAlbumName() const;
    void informationDidUpdate(TevSNSSetting& setting) override;
    void collectOptionIntoSetting(TevSNSSetting& setting) override;
    void didCreateAlbum(const pf::Notification& notification);
    void selectAlbumWithAlbumID(const std::string& albumID);
    void willBeginCollectInfo(const pf::Notification& notification);

    void controlTextDidChange(pf::TextField&) override;

    // Outlets, for the pane's tests.
    const std::shared_ptr<pf::Matrix>& albumActionMatrix() const { return albumActionMatrix_; }
    const std::shared_ptr<pf::TextField>& newAlbumNameField() const { return newAlbumNameField_; }
    const std::shared_ptr<pf::PopUpButton>& albumPopupButton() const { return albumPopupButton_; }
    // The album of the pop-up's selected item, or null.
    std::shared_ptr<TevSNSZKAlbumInfo> selectedAlbum() const;

private:
    std::shared_ptr<pf::Matrix> albumActionMatrix_;
    std::shared_ptr<pf::TextField> newAlbumNameField_;
    std::shared_ptr<pf::PopUpButton> albumPopupButton_;
};
