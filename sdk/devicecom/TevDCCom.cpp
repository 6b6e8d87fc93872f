#include "sdk/devicecom/TevDCCom.h"

#include <atomic>

namespace {
std::atomic<int> gPelk{0};
std::atomic<int> gPtp{0};
} // namespace

std::shared_ptr<TevDCComPelkHandler> TevDCComPelkHandler::initWithHoskClientToken_bundleIdentifier_interfaceID(
    const std::string& clientToken, const std::string& bundleIdentifier, const std::string& interfaceID)
{
    return std::make_shared<TevDCComPelkHandler>(clientToken, bundleIdentifier, interfaceID);
}

TevDCComPelkHandler::TevDCComPelkHandler(std::string clientToken, std::string bundleIdentifier, std::string interfaceID)
    : token_(std::move(clientToken))
    , bundle_(std::move(bundleIdentifier))
    , interface_(std::move(interfaceID))
{
    ++gPelk;
}

TevDCComPelkHandler::~TevDCComPelkHandler() { --gPelk; }

bool TevDCComPelkHandler::isValidClientToken() const
{
    if (token_.size() != bundle_.size() + 8 || token_.compare(0, bundle_.size(), bundle_) != 0)
        return false;
    for (std::size_t i = bundle_.size(); i < token_.size(); ++i) {
        const char c = token_[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

int TevDCComPelkHandler::liveHandlerCount() { return gPelk; }

std::shared_ptr<TevDCComPTPHandler> TevDCComPTPHandler::createPTPHandler() { return std::make_shared<TevDCComPTPHandler>(); }

TevDCComPTPHandler::TevDCComPTPHandler() { ++gPtp; }

TevDCComPTPHandler::~TevDCComPTPHandler() { --gPtp; }

int TevDCComPTPHandler::liveHandlerCount() { return gPtp; }
