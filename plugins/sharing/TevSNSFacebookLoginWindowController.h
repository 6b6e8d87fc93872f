// TevSNSFacebookLoginWindowController: the Facebook sign-in window ("TevSNSFBLoginWindow").
// The redirect back (a page's link or a server redirect) is caught by the navigation
// policy and never loaded: the manager takes its code and stores the token; the
// window's modal run ends with 1 then, 0 otherwise.
#pragma once

#include "plugins/sharing/TevSNSLoginWindowController.h"

class TevSNSMgrFacebook;

class TevSNSFacebookLoginWindowController : public TevSNSLoginWindowController {
public:
    TevSNSFacebookLoginWindowController();
    std::string className() const override { return "TevSNSFacebookLoginWindowController"; }
    void setFacebookMgr(TevSNSMgrFacebook* manager) { facebookMgr_ = manager; }

protected:
    bool startSignIn() override;
    std::string signUpPageURL() const override;
    std::optional<pf::WebPolicyAction> decideNavigation(const pf::WebNavigationAction& action) override;

private:
    TevSNSMgrFacebook* facebookMgr_ = nullptr;
};
