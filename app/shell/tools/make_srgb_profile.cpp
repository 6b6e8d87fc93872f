// Writes the application's sRGB colour profile (Little CMS's sRGB) to the named file.
#include <lcms2.h>

#include <cstdio>

// Creates Little CMS's built-in sRGB profile, gives it its own description and saves it, answering
// 2 for wrong usage and 1 when creating or saving fails.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.icm>\n", argv[0]);
        return 2;
    }
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (!profile)
        return 1;
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "sRGB IEC61966-2.1");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    // The ID is a digest of the profile's content, so it is computed after the description is in.
    cmsMD5computeID(profile);
    const bool saved = cmsSaveProfileToFile(profile, argv[1]);
    cmsCloseProfile(profile);
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
