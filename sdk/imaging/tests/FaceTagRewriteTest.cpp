// Face regions of a saved copy follow the picture as it is written: turned by the
// source's orientation and the writer's turn, mirrored, cut to a crop. Written and
// read back by exiftool, an independent reader of the regions.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "sdk/imaging/FileSave.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

struct Dir {
    fs::path dir;
    Dir()
    {
        char tmpl[] = "/tmp/facetags-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Dir() { fs::remove_all(dir); }
    std::string path(const std::string& n) const { return (dir / n).string(); }
};

double tag(const std::string& path, const std::string& name)
{
    const std::string v = fixtures::exiftoolTag(path, name);
    return v.empty() ? -1 : std::atof(v.c_str());
}

} // namespace

TEST(FaceTagRewrite, RegionsFollowTheTurnMirrorAndCropOfTheSavedPicture)
{
    Dir dir;
    const std::string src = dir.path("src.jpg");
    fixtures::writeJPEG(src, *fixtures::gradient(400, 300));
    ASSERT_TRUE(fixtures::exiftoolWrite(
        src, {"-Orientation#=6",
              "-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=400,H=300,Unit=pixel},RegionList=[{Area={X=0.25,Y=0.4,"
              "W=0.1,H=0.2,Unit=normalized},Name=Ann,Type=Face},{Area={X=0.9,Y=0.9,W=0.05,H=0.05,Unit=normalized},"
              "Name=Bo,Type=Face}]}"}));
    // The picture as it is seen (upright): 300 x 400.
    const auto upright = fixtures::gradient(300, 400);
    struct Case {
        const char* name;
        int angle, direction;
        bool keep, rewrite;
        double x, y, w, h; // of the first region
    };
    const Case cases[] = {
        {"turned by the orientation", 0, -1, true, true, 0.6, 0.25, 0.2, 0.1},
        {"and mirrored left-right", 0, 0, true, true, 0.4, 0.25, 0.2, 0.1},
        {"and turned a half more", 180, -1, true, true, 0.4, 0.75, 0.2, 0.1},
        {"kept as they were without a rewrite", 0, -1, true, false, 0.25, 0.4, 0.1, 0.2},
    };
    for (const Case& c : cases) {
        FileSave save;
        if (c.rewrite)
            save.setInfoForRewriteFaceTagOfAngle_direction_useAspectInfo(c.angle, c.direction, false);
        const std::string dst = dir.path(std::string("out-") + std::to_string(&c - cases) + ".jpg");
        ASSERT_EQ(save.saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
                      upright, src, dst, 0.9f, true, true, c.keep),
                  0)
            << c.name;
        EXPECT_NEAR(tag(dst, "RegionAreaX"), c.x, 1e-4) << c.name;
        EXPECT_NEAR(tag(dst, "RegionAreaY"), c.y, 1e-4) << c.name;
        EXPECT_NEAR(tag(dst, "RegionAreaW"), c.w, 1e-4) << c.name;
        EXPECT_NEAR(tag(dst, "RegionAreaH"), c.h, 1e-4) << c.name;
        EXPECT_EQ(fixtures::exiftoolTag(dst, "RegionName"), "Ann, Bo") << c.name;
        if (c.rewrite) {
            EXPECT_EQ(tag(dst, "RegionAppliedToDimensionsW"), 300) << c.name;
            EXPECT_EQ(tag(dst, "RegionAppliedToDimensionsH"), 400) << c.name;
        }
    }

    // A crop of the stored picture (its left half, the multi-aspect frame) keeps the
    // first face, moved into it, and leaves out the second.
    ASSERT_TRUE(fixtures::exiftoolWriteLumioXmp(dir.dir.string(), src,
                                                {"-XMP-tevLumio:MultiAspectTrimmingRect={{0, 0}, {200, 300}}"}));
    FileSave save;
    save.setInfoForRewriteFaceTagOfAngle_direction_useAspectInfo(0, -1, true);
    const std::string cropped = dir.path("cropped.jpg");
    ASSERT_EQ(save.saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
                  fixtures::gradient(300, 200), src, cropped, 0.9f, true, true, true),
              0);
    EXPECT_EQ(fixtures::exiftoolTag(cropped, "RegionName"), "Ann");
    // Centre (100, 120) of 200 x 300, then turned: x = 1 - 0.4, y = 0.5.
    EXPECT_NEAR(tag(cropped, "RegionAreaX"), 0.6, 1e-4);
    EXPECT_NEAR(tag(cropped, "RegionAreaY"), 0.5, 1e-4);
    EXPECT_NEAR(tag(cropped, "RegionAreaH"), 0.2, 1e-4);
}
