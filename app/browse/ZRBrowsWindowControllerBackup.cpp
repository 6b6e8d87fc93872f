// Paths ticked for the backup function, and the online print command.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Responder.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/plugin/ZRPlugin.h"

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
