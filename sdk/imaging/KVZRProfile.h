// KVZRProfile: an ICC colour profile (on Little CMS 2): reading, the sRGB test, the
// output-profile test and conversion of pixels to sRGB.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sdk/imaging/ZRBitmap.h"

class KVZRProfile {
public:
    // nullptr when the bytes are not a usable ICC profile.
    static std::shared_ptr<KVZRProfile> colorSyncProfileWithData(const std::vector<uint8_t>& data);
    static std::shared_ptr<KVZRProfile> colorSyncProfileWithFile(const std::string& path);
    static std::shared_ptr<KVZRProfile> sRGBProfile();
    static std::shared_ptr<KVZRProfile> adobeRGBProfile();
    // A profile file for the colour space (Adobe RGB compatible when adobeRGB, else
    // sRGB), written once into a private folder of the user; empty on failure.
    static std::string colorSyncProfileFilePathWithColorSpace(bool adobeRGB);
    ~KVZRProfile();

    const std::vector<uint8_t>& data() const;
    std::string description() const;
    bool isRGB() const;
    // Converts like sRGB within one step of 8-bit precision.
    bool is_sRGBProfile() const;
    // A profile that pictures can be converted into (display, output or colour-space class).
    bool isOutputProfile() const;

    // The pixels converted from this profile to sRGB, tagged with the sRGB profile;
    // nullptr when the layouts do not match (RGB profile for RGB pixels, grey for grey).
    ZRBitmapRef convertBitmapToSRGB(const ZRBitmap& bitmap) const;

    struct Impl;

private:
    KVZRProfile();
    std::unique_ptr<Impl> d;
};

using KVZRProfileRef = std::shared_ptr<KVZRProfile>;
