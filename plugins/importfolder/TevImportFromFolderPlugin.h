// TevImportFromFolderPlugin: the import-from-a-folder function (type 42) of the folder
// tab. Its page names the folder to import (the last one, or one the user chooses),
// whether its sub-folders come too, the destination folder and a folder per shooting
// date, all kept in the user defaults. Import hands a scan import with tag 1 to the
// shared queue's import slot (copying, verified, into the destination) and goes back
// to the function before it; the browse window follows the import in its rows.
#pragma once

#include "sdk/plugin/ZRPlugin.h"

#include <memory>
#include <string>

namespace pf {
class Button;
class TextField;
class UserDefaults;
class View;
} // namespace pf

class TevImportFromFolderPlugin : public ZRPlugin {
public:
    static constexpr const char* kLastSrcDirKey = "zrUDGetImageLastSrcDirPath";
    static constexpr const char* kIncludeSubDirKey = "zrUDGetImageIncludeSubDir";
    static constexpr const char* kDestinationKey = "zrUDGetImageTransferDestinationPathFolder";
    static constexpr const char* kDateSubFolderKey = "zrUDGetImageCreateDateSubFolder";
    static constexpr const char* kGuideDisplayedKey = "TevUDGuideDisplayed";

    TevImportFromFolderPlugin() = default;
    std::string className() const override { return "TevImportFromFolderPlugin"; }

    static ZRPluginInfo getPluginInfo() { return {ZRPluginTypeImportFromFolder, ZRPluginFormWholeDisplay, 0, 0}; }
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray&) { return true; }

    std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                    const std::optional<ZRPathArray>& paths,
                                                                    ZRPluginHost* parent) override;

    const std::string& sourceDirectory() const { return source_; }
    void setSourceDirectory(const std::string& path);
    const std::string& destinationDirectory() const { return destination_; }
    void setDestinationDirectory(const std::string& path);
    // Ask for a folder (an open panel for folders).
    void chooseSource();
    void chooseDestination();
    // Hands the import to the queue and goes back; NO when there is nothing to import
    // or the queue takes no more work.
    bool startImport();

    const std::shared_ptr<pf::Button>& importButton() const { return importButton_; }
    const std::shared_ptr<pf::Button>& includeSubDirCheck() const { return includeSubDirCheck_; }
    const std::shared_ptr<pf::Button>& dateFolderCheck() const { return dateFolderCheck_; }

private:
    void buildView(const pf::Rect& frame);
    void updateButtons();
    std::string chooseFolder(const std::string& start, const char* titleID);
    pf::UserDefaults& defaults() const;

    std::string source_, destination_;
    std::shared_ptr<pf::View> view_;
    std::shared_ptr<pf::TextField> sourceField_, destinationField_;
    std::shared_ptr<pf::Button> goBackButton_, chooseSourceButton_, chooseDestinationButton_, importButton_;
    std::shared_ptr<pf::Button> includeSubDirCheck_, dateFolderCheck_;
};
