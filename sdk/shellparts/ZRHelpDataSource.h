// ZRHelpDataSource: the application's help pages.
//
// The help is a folder of our own HTML pages ("Help" in the resources).
// openHelpWithAnchor opens the page of a topic (or the index) in the user's
// browser through the workspace; a topic is a page name of letters, digits,
// "_" and "-" only, so it cannot leave the help folder.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"

#include <memory>
#include <string>

class ZRHelpDataSource : public pf::Object {
public:
    static std::shared_ptr<ZRHelpDataSource> createHelpDataSource();
    static std::shared_ptr<ZRHelpDataSource> helpDataSource();
    std::string className() const override { return "ZRHelpDataSource"; }

    // The help folder; empty when the application has none.
    std::string helpFolderPath() const;
    void setHelpFolderPath(const std::string& path) { folder_ = path; }
    // The file URL of a topic's page; empty for a topic that is not a page of the help.
    std::string urlForAnchor(const std::string& anchor) const;
    pf::Status openHelpWithAnchor(const std::string& anchor);

private:
    std::string folder_;
};
