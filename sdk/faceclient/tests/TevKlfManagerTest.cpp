#include "sdk/faceclient/TevKlfManager.h"

#include "platform/RunLoop.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool haveBus()
{
    const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return a && *a;
}

std::shared_ptr<TevFaceRecognizerImage> photo(int subSample)
{
    cv::Mat m = cv::imread(std::string(LUMIO_SOURCE_DIR) + "/helpers/face/tests/testdata/faces3.jpg");
    if (m.empty())
        return nullptr;
    auto img = std::make_shared<TevFaceRecognizerImage>();
    TevFaceRecognizerImage::SourcePixels s;
    s.pixels = m.data;
    s.width = m.cols;
    s.height = m.rows;
    s.bytesPerRow = static_cast<std::uint32_t>(m.step[0]);
    s.bytesPerPixel = 3;
    s.colorType = 2;
    img->setImageDataWithPixels_subSample(&s, subSample);
    return img;
}

} // namespace

TEST(TevKlfManager, DetectsExtractsAndComparesThroughItsHelper)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    auto client = TevKlfManager::sharedManager()->launchClient();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->klf()->ownerProcessIdentifier(), client->task()->processIdentifier());
    auto img = photo(1);
    ASSERT_TRUE(img);
    auto faces = client->detectFacesInImage(*img);
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->faceCount(), 3);
    for (bool each : {false, true}) {
        auto blobs = client->extractFeaturePointDatasInImage_withFaces(*img, *faces, each);
        ASSERT_TRUE(blobs);
        ASSERT_EQ(blobs->size(), 3u);
        EXPECT_NEAR(client->pairFacesWithRefData_probeData((*blobs)[0], (*blobs)[0]), 1.0, 1e-6);
        const double s = client->pairFacesWithRefData_probeData((*blobs)[0], (*blobs)[2]);
        EXPECT_GT(s, 0.0);
        EXPECT_LT(s, 1.0);
    }
    EXPECT_EQ(client->pairFacesWithRefData_probeData({}, {}), 0.0);
    // Every exchange file is gone.
    EXPECT_TRUE(fs::is_empty(client->workingDirectory()));
    // An image the helper cannot analyse gives nothing.
    TevFaceRecognizerImage empty;
    EXPECT_FALSE(client->detectFacesInImage(empty));

    const std::string dir = client->workingDirectory();
    const pid_t pid = client->task()->processIdentifier();
    client.reset();
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST(TevKlfManager, TwoClientsHaveTheirOwnNamesAndFolders)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    auto a = TevKlfManager::sharedManager()->launchClient();
    auto b = TevKlfManager::sharedManager()->launchClient();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->clientName(), b->clientName());
    EXPECT_NE(a->workingDirectory(), b->workingDirectory());
    EXPECT_NE(a->task()->processIdentifier(), b->task()->processIdentifier());
    EXPECT_EQ(fs::status(a->workingDirectory()).permissions() & fs::perms::all, fs::perms::owner_all);
}
