// Paths ticked for the backup function, and the online print command.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Responder.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "platform/ui/TextField.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/ui/TevKV3View.h"

namespace {

std::string percentEncoded(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

pf::View* ZRBrowsWindowController::backupPlaceholderView() const { return transferState().backupPlaceholder.get(); }

void ZRBrowsWindowController::replaceTreeViewForBackup() {
    auto& st = transferState();
    if (!treeViewParent_ || !treeView_ || st.backupPlaceholder) return;
    const pf::Rect T = treeView_->frame();
    treeView_->removeFromSuperview();
    pf::Rect P = treeViewParent_->frame();
    P.size.width = 268;
    treeViewParent_->setFrame(P);
    // The pane: the title on a strip at the top, the tree below it.
    auto pane = std::make_shared<TevKV3View>(P);
    pane->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    auto title = std::make_shared<pf::TextField>(pf::Rect(8, P.size.height - 24, P.size.width - 16, 20));
    title->setEditable(false);
    title->setBezeled(false);
    title->setDrawsBackground(false);
    title->setStringValue(zrbrows::text("IDGZ_KV2_BACKUP_SOURCE"));
    title->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    pane->addSubview(title);
    treeViewParent_->addSubview(pane);
    auto inner = std::make_shared<TevKV3View>(pf::Rect(T.origin.x + 2, T.origin.y, T.size.width + 4, T.size.height - 28));
    inner->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    pane->addSubview(inner);
    treeView_->setFrame(pf::Rect(0, T.origin.y, T.size.width, T.size.height - 28));
    inner->addSubview(treeView_);
    st.backupPlaceholder = pane;
}

void ZRBrowsWindowController::replaceTreeViewForRevertToBackup() {
    auto& st = transferState();
    if (!treeViewParent_ || !treeView_ || !st.backupPlaceholder) return;
    treeView_->removeFromSuperview();
    st.backupPlaceholder->removeFromSuperview();
    st.backupPlaceholder.reset();
    const pf::Rect T = treeView_->frame();
    const pf::Rect back(T.origin.x, T.origin.y, 260, T.size.height + 28);
    treeViewParent_->setFrame(pf::Rect(treeViewParent_->frame().origin, back.size));
    treeView_->setFrame(back);
    treeViewParent_->addSubview(treeView_);
}

void ZRBrowsWindowController::doAddBackupItems(const std::vector<std::string>& paths) {
    if (paths.empty() || !pluginObject_) return;
    pluginObject_->addObjectPath_sender(paths, this);
}

std::string ZRBrowsWindowController::onlinePrintURLWithLoginID_uuid(const std::optional<std::string>& loginID,
                                                                    const std::optional<std::string>& uuid) const {
    std::string url = defaults_->optionalStringForKey("TevUDOnlinePrintURL").value_or("https://print.tevarne.example/");
    // The sign-in values never travel over plain http.
    if (url.rfind("https://", 0) != 0) return {};
    if (loginID && uuid) {
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += "loginid=" + percentEncoded(*loginID) + "&uuid=" + percentEncoded(*uuid);
    }
    return url;
}

void ZRBrowsWindowController::onlinePrint(pf::Object* sender) {
    {
        TevAccessLogDB log;
        log.addLogDataFlagWithLogType_flag(2, 0x8000);
        log.addHistoryData(115);
        log.commit();
    }
    // A function that answers the command prints itself.
    if (auto* responder = dynamic_cast<pf::Responder*>(pluginObject_.get()))
        if (responder->respondsToAction("onlinePrint:")) {
            responder->performAction("onlinePrint:", sender);
            return;
        }
    std::optional<std::string> login, uuid;
    if (defaults_->boolForKey("UDZKAutoLogin") && owner_) {
        login = owner_->zkLoginID();
        uuid = owner_->zkUUID();
        if (!login || !uuid) login.reset(), uuid.reset();
    }
    const std::string url = onlinePrintURLWithLoginID_uuid(login, uuid);
    if (!url.empty()) (void)pf::Workspace::sharedWorkspace().openURL(url);
}
