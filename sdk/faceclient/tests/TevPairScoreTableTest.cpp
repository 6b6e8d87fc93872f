// The helper's scores on a table of face pairs: the three-face photograph and
// copies of it (scaled, cropped, mirrored, turned), and a second person.
#include "sdk/faceclient/TevFeaturePointRun.h"
#include "sdk/faceclient/TevKlfManager.h"

#include "sdk/helperipc/testing/FaceTestImages.h"
#include "platform/testing/TestChild.h"

#include "platform/RunLoop.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// One row of the table. The make function gets both photographs and returns the picture to be
// tested.
struct Picture {
    const char* name;
    std::function<cv::Mat(const cv::Mat& faces3, const cv::Mat& second)> make;
    int expectedFaces; // faces the helper finds in it
    bool firstPerson;  // the person of the three-face photograph
};

// Turns a picture about its centre at unchanged scale. The output keeps the input's size, so the
// corners are cut off, and the areas left bare are filled by repeating the edge pixels.
cv::Mat turned(const cv::Mat& m, double degrees)
{
    const cv::Point2f centre(m.cols / 2.0f, m.rows / 2.0f);
    cv::Mat r = cv::getRotationMatrix2D(centre, degrees, 1.0), out;
    cv::warpAffine(m, out, r, m.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

// The first face (and its feature blob) the helper finds in a picture.
struct Found {
    // Stays 0 both when the helper gave no result and when it found no face, so the caller's count
    // check catches either case.
    int faces = 0;
    pf::Data blob;
};

// Detects first and then extracts, since extraction needs the detection result. The blob stays
// empty if either step gives nothing.
Found firstFace(TevKlfClient& client, const cv::Mat& m)
{
    Found f;
    auto img = recordOfMat(m);
    auto faces = client.detectFacesInImage(*img);
    if (!faces)
        return f;
    f.faces = faces->faceCount();
    if (f.faces == 0)
        return f;
    auto blobs = client.extractFeaturePointDatasInImage_withFaces(*img, *faces);
    if (blobs && !blobs->empty())
        f.blob = (*blobs)[0];
    return f;
}

} // namespace

TEST(TevPairScoreTable, SamePersonScoresAboveDifferentPersons)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    auto client = TevKlfManager::sharedManager()->launchClient();
    ASSERT_TRUE(client);
    // imread reports a missing or unreadable file by an empty matrix and not by an exception,
    // hence the checks below.
    const cv::Mat faces3 = cv::imread(faceTestPhotoPath(), cv::IMREAD_COLOR);
    const cv::Mat second = cv::imread(secondPersonPhotoPath(), cv::IMREAD_COLOR);
    ASSERT_FALSE(faces3.empty());
    ASSERT_FALSE(second.empty());
    // Integer division keeps the cut-outs inside the photograph: at 1000 pixels wide a third is
    // 333, and the right one covers columns 666 to 998.
    const int third = faces3.cols / 3;

    // The order matters, because later code uses index 0 as the reference, 1 and 2 as further
    // pictures of the first person, and the last as the second person. A cv::Rect cut-out shares
    // pixels with the photograph, so rows that return one directly clone it.
    const std::vector<Picture> pictures = {
        {"left face", [&](const cv::Mat& a, const cv::Mat&) { return a(cv::Rect(0, 0, third, a.rows)).clone(); }, 1, true},
        {"right face", [&](const cv::Mat& a, const cv::Mat&) { return a(cv::Rect(2 * third, 0, third, a.rows)).clone(); }, 1, true},
        {"half size", [&](const cv::Mat& a, const cv::Mat&) { cv::Mat s; cv::resize(a(cv::Rect(0, 0, third, a.rows)), s, cv::Size(), 0.5, 0.5, cv::INTER_AREA); return s; }, 1, true},
        {"cropped", [&](const cv::Mat& a, const cv::Mat&) { return a(cv::Rect(20, 80, third - 40, a.rows - 120)).clone(); }, 1, true},
        {"mirrored", [&](const cv::Mat& a, const cv::Mat&) { cv::Mat s; cv::flip(a(cv::Rect(0, 0, third, a.rows)), s, 1); return s; }, 1, true},
        {"turned 8 degrees", [&](const cv::Mat& a, const cv::Mat&) { return turned(a(cv::Rect(0, 0, third, a.rows)).clone(), 8); }, 1, true},
        {"second person", [](const cv::Mat&, const cv::Mat& b) { return b.clone(); }, 1, false},
    };

    // Runs parallel to pictures: entry i holds the result for picture i.
    std::vector<Found> found;
    for (const Picture& p : pictures) {
        found.push_back(firstFace(*client, p.make(faces3, second)));
        EXPECT_EQ(found.back().faces, p.expectedFaces) << p.name;
        EXPECT_FALSE(found.back().blob.empty()) << p.name;
    }
    const std::size_t last = pictures.size() - 1;
    // Scores of every picture against the left face; the table goes to the log.
    const pf::Data& ref = found[0].blob;
    // Each value starts at the far end of the range, so the first score of its kind replaces it or
    // equals it.
    double lowestSame = 1.0, highestOther = 0.0;
    // Starts at 1, since entry 0 is the reference itself.
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        const double s = client->pairFacesWithRefData_probeData(ref, found[i].blob);
        std::printf("pair score  left face / %-18s %.4f\n", pictures[i].name, s);
        if (pictures[i].firstPerson)
            lowestSame = std::min(lowestSame, s);
        else
            highestOther = std::max(highestOther, s);
    }
    // The scores are symmetric and a face matches itself best.
    EXPECT_NEAR(client->pairFacesWithRefData_probeData(found[last].blob, ref),
                client->pairFacesWithRefData_probeData(ref, found[last].blob), 1e-6);
    // One person from 0.62, different persons below 0.56.
    EXPECT_GE(lowestSame, 0.62);
    EXPECT_LT(highestOther, 0.56);

    // A run scores its best blob.
    pf::Data run;
    // The second person's blob goes in first, so a search that stopped at the first blob would
    // miss the match expected to be better.
    TevFeaturePointRunAppend(run, found[last].blob);
    TevFeaturePointRunAppend(run, found[1].blob);
    pf::Data probe;
    TevFeaturePointRunAppend(probe, found[2].blob);
    EXPECT_NEAR(client->bestPairScoreOfRun_withRun(run, probe),
                std::max(client->pairFacesWithRefData_probeData(found[last].blob, found[2].blob),
                         client->pairFacesWithRefData_probeData(found[1].blob, found[2].blob)),
                1e-6);
    // An empty run gives no pairs, so this 0 comes back without asking the helper.
    EXPECT_EQ(client->bestPairScoreOfRun_withRun({}, probe), 0.0);
}
