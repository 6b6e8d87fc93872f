// AppDelegate: the installer tool's start and end. At launch it checks the
// system, makes sure the root helper is installed as a socket-activated
// service (installing it with the administrator's consent through pkexec when
// it is not), then vends TevElevonClientImp as "com.tevarne.Elevon2.client".
#pragma once

#include "helpers/installer/BASExchange.h"
#include "helpers/installer/TevElevonClientImp.h"

#include "platform/DistributedObjects.h"

#include <memory>
#include <optional>
#include <string>

struct ElevonToolOptions {
    // Empty: the helper's system socket, reached once its service is installed.
    // Else a helper already listening there (started by its administrator).
    std::string helperSocketPath;
    // Where the service's unit files are looked for.
    std::vector<std::string> unitFolders = {"/etc/systemd/system", "/usr/lib/systemd/system", "/lib/systemd/system"};
};

class AppDelegate {
public:
    explicit AppDelegate(ElevonToolOptions options = {});

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    bool shouldUseSMJobBless() const;
    bool blessHelperWithLabel_error(const std::string& label, pf::Error* error);
    void destroyRights(std::optional<BASAuthorization>& authRef);

    const std::optional<BASAuthorization>& authRef() const { return authRef_; }
    void setAuthRef(std::optional<BASAuthorization> a) { authRef_ = std::move(a); }
    std::shared_ptr<pf::Connection> connection() const { return connection_; }
    void setConnection(std::shared_ptr<pf::Connection> c) { connection_ = std::move(c); }
    std::shared_ptr<TevElevonClientImp> client() const { return client_; }
    void setClient(std::shared_ptr<TevElevonClientImp> c) { client_ = std::move(c); }

    // Whether the helper's socket unit is installed and enabled.
    bool isHelperServiceInstalled(const std::string& label) const;

private:
    ElevonToolOptions options_;
    std::optional<BASAuthorization> authRef_;
    std::shared_ptr<pf::Connection> connection_;
    std::shared_ptr<TevElevonClientImp> client_;
};
