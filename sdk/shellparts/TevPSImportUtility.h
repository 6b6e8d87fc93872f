// TevPSImportUtility: hands high-resolution composite RAW files to the image editor.
//
// When the editor is new enough (major version above 11: CFBundleVersion of an editor
// bundle folder, else the newest release in the AppStream metainfo of its desktop
// entry) on an x86_64 machine, and the import plug-in (a package folder whose
// Info.plist names "com.tevarne.psimport") is found in the plug-in folder, the plug-in's
// program gets the files and the editor's argument vector; it develops each file and
// opens the results in the editor. Otherwise, or when its program cannot start, every
// file is opened in the editor as it is. The search never follows a link.
#pragma once

#include "platform/Object.h"

#include <string>
#include <vector>

class TevPSImportUtility : public pf::Object {
public:
    static constexpr const char* kPluginBundleIdentifier = "com.tevarne.psimport";
    std::string className() const override { return "TevPSImportUtility"; }

    // The editor: a desktop entry, an application bundle folder or a program.
    const std::string& photoshopPath() const { return photoshopPath_; }
    void setPhotoshopPath(const std::string& path) { photoshopPath_ = path; }
    // The plug-in package found by the search; empty until found.
    const std::string& psImportPath() const { return psImportPath_; }
    void setPsImportPath(const std::string& path) { psImportPath_ = path; }

    void openHighResRawFileInArray(const std::vector<std::string>& files);
    bool isHighResRawPluginUsable();
    bool isCompatibleVersion() const;
    // Each computer-wide data folder (XDG_DATA_DIRS, in order) + vendor + application name.
    std::vector<std::string> pluginFolderArray() const;
    bool isPluginInstalledInDirectory(const std::string& folder);
    // Starts the plug-in's program on the files; false when it cannot start.
    bool openHighResRawFilePluginWithFileArray(const std::vector<std::string>& files);

    // The editor's version text ("12.0"); empty when none can be read.
    std::string editorVersion() const;
    // The editor's program and its leading arguments; empty when it has none.
    std::vector<std::string> editorArguments() const;

private:
    bool searchDirectory(const std::string& folder, int depth);
    std::string photoshopPath_, psImportPath_;
};
