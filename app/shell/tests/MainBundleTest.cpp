// The application folder describes itself: identifier and version come from its Info.plist.
#include "platform/Bundle.h"
#include "sdk/core/ZRInformation.h"

#include <gtest/gtest.h>

TEST(MainBundle, InfoPlistNamesTheApplication)
{
    auto bundle = pf::Bundle::mainBundle();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.tevarne.TEVARNELumio3");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleName").stringValue(), TevApplicationName);
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue(),
              ZRInformation::createInformationObject()->getVersion());
    // Its icon is a resource of its own.
    const std::string icon = bundle->objectForInfoDictionaryKey("CFBundleIconFile").stringValue();
    EXPECT_EQ(icon, "AppIcon");
    EXPECT_FALSE(bundle->pathForResource_ofType(icon, "png").empty());
}
