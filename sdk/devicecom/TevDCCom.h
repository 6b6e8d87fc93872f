// TevDCComPelkHandler and TevDCComPTPHandler: the camera-communication objects.
//
// The handler of the camera service identifies this application by its client
// token, bundle identifier and interface identifier; the PTP handler talks to
// cameras over PTP. Neither finds a camera yet: connectedDevices() is empty and
// isCameraConnected() NO. Each object counts as live from its creation to its
// destruction (liveHandlerCount), so the application's set-up and release of
// them can be checked.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <string>
#include <vector>

// The suffix of the client token that the camera service expects of this application.
inline constexpr const char* kTevDCComHoskClientTokenSuffix = "4C7A19E2";

struct TevDCComDevice {
    std::string name;
    std::string identifier;
};

class TevDCComPelkHandler : public pf::Object {
public:
    static std::shared_ptr<TevDCComPelkHandler> initWithHoskClientToken_bundleIdentifier_interfaceID(
        const std::string& clientToken, const std::string& bundleIdentifier, const std::string& interfaceID);
    TevDCComPelkHandler(std::string clientToken, std::string bundleIdentifier, std::string interfaceID);
    ~TevDCComPelkHandler() override;
    std::string className() const override { return "TevDCComPelkHandler"; }

    const std::string& clientToken() const { return token_; }
    const std::string& bundleIdentifier() const { return bundle_; }
    const std::string& interfaceID() const { return interface_; }
    // A token is the bundle identifier followed by eight upper-case hexadecimal digits.
    bool isValidClientToken() const;
    std::vector<TevDCComDevice> connectedDevices() const { return {}; }
    bool isCameraConnected() const { return false; }

    static int liveHandlerCount();

private:
    std::string token_, bundle_, interface_;
};

class TevDCComPTPHandler : public pf::Object {
public:
    static std::shared_ptr<TevDCComPTPHandler> createPTPHandler();
    TevDCComPTPHandler();
    ~TevDCComPTPHandler() override;
    std::string className() const override { return "TevDCComPTPHandler"; }
    std::vector<TevDCComDevice> connectedDevices() const { return {}; }
    bool isCameraConnected() const { return false; }

    static int liveHandlerCount();
};

// The application's answer to "which handler" (its delegate implements it).
class TevDCComPelkHandlerSingleton {
public:
    virtual ~TevDCComPelkHandlerSingleton() = default;
    virtual std::shared_ptr<TevDCComPelkHandler> sharedDCComPelkHandler() const = 0;
};
