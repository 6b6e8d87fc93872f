/*
 * Checks the two kinds of camera handler without a camera: how they are counted from creation to
 * release, and which client tokens the Pelk handler accepts. The counts are kept per class, so the
 * exact values hold only while no other handler of that class is alive in the process.
 */
#include "sdk/devicecom/TevDCCom.h"

#include <gtest/gtest.h>

TEST(TevDCCom, HandlersLiveFromCreationToReleaseAndFindNoCamera)
{
    const std::string bundle = "com.tevarne.TEVARNELumio3.hosk";
    auto pelk = TevDCComPelkHandler::initWithHoskClientToken_bundleIdentifier_interfaceID(
        bundle + kTevDCComHoskClientTokenSuffix, bundle, bundle + ".ClientInterface");
    EXPECT_EQ(TevDCComPelkHandler::liveHandlerCount(), 1);
    EXPECT_TRUE(pelk->isValidClientToken());
    EXPECT_FALSE(pelk->isCameraConnected());
    EXPECT_TRUE(pelk->connectedDevices().empty());
    auto ptp = TevDCComPTPHandler::createPTPHandler();
    EXPECT_EQ(TevDCComPTPHandler::liveHandlerCount(), 1);
    EXPECT_FALSE(ptp->isCameraConnected());
    ptp.reset();
    EXPECT_EQ(TevDCComPTPHandler::liveHandlerCount(), 0);
    pelk.reset();
    EXPECT_EQ(TevDCComPelkHandler::liveHandlerCount(), 0);
}

TEST(TevDCCom, ClientTokensOfOtherFormsAreNotValid)
{
    const std::string bundle = "com.tevarne.TEVARNELumio3.hosk";
    // Each token breaks one rule: no suffix, lower-case digits, seven digits, nine digits, another
    // bundle, and a G among the hex digits.
    for (const std::string& token : {bundle, bundle + "4c7a19e2", bundle + "4C7A19E", bundle + "4C7A19E2F",
                                     std::string("com.other.app.hosk4C7A19E2"), bundle + "4C7A19G2"}) {
        TevDCComPelkHandler h(token, bundle, bundle + ".ClientInterface");
        EXPECT_FALSE(h.isValidClientToken()) << token;
    }
}
