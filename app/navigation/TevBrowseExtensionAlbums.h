// TevBrowseExtensionAlbums: source-list row 7, the catalogue's albums as album
// thumbnails; an opened album shows its files in the same page. Album thumbnails
// take sizes 80 to 240, files 60 to 640.
#pragma once

#include "app/navigation/TevLibraryBrowseView.h"

#include "platform/NotificationCenter.h"

class TevBrowseExtensionAlbums : public TevLibraryBrowseView {
public:
    static constexpr const char* kLastSelectedAlbumsKey = "TevUDBrowseExtensionAlbumsLastSelectedAlbums";
    static constexpr double kAlbumSizeMin = 80, kAlbumSizeMax = 240, kFileSizeMin = 60, kFileSizeMax = 640;

    explicit TevBrowseExtensionAlbums(std::weak_ptr<TevBrowseViewHost> host);
    ~TevBrowseExtensionAlbums() override;
    std::string className() const override { return "TevBrowseExtensionAlbums"; }

    bool show() override;
    bool hide() override;
    void refresh(pf::Object* sender) override;
    void browseWindowControllerAddedThumbnailView() override;
    std::optional<bool> browseExtensionSupportLibraryGroup() override { return true; }

    void showAllAlbums();
    void restoreLastSelectedAlbums();
    void saveLastSelectedAlbums();
    void importedItemsNotification(const pf::Notification& n);
    void addedFilesToDBNotification(const pf::Notification& n);

private:
    // The top data source lists files (an album is open).
    bool showsAlbumFiles() const;
    pf::ObserverToken importedToken_, addedToken_;
};
