/*
 * Turns a file's metadata into label and value rows and draws them as two-column lists. setPath
 * reads the shown file and, when it differs, the original, builds the rows of all sections and
 * hands them to six list views, where the sound and movie views get the same general rows. The
 * paired and original paths are only stored by their setters, so they must be set before setPath
 * to have an effect. Each list sets its own height from its row count, while its width is left to
 * the owner, who can ask calcNeededWidth for it.
 */
#include "sdk/propertyview/ZRPropertyViewController.h"

#include "platform/Path.h"
#include "platform/ui/GraphicsContext.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace {
constexpr double kGap = 12;
constexpr double kSideMargin = 8;

pf::Font rowFont() { return pf::Font::systemFontOfSize(11); }

// An ID without a translation is shown as it is, so a missing string is visible in the list and
// its row is not lost.
std::string text(const char* id) {
    if (auto* l = ZRLocalize::getLocalizeObject(); l && l->hasLocalizedString(id)) return l->getLocalizedStringWithReplaceEscape(id);
    return id;
}


// tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as 2024/01. A
// failed conversion gives an empty string, which add() drops.
std::string localTime(std::time_t t) {
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return {};
    char out[64];
    std::snprintf(out, sizeof out, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return out;
}

// Adds a row when there is a non-empty value.
void add(ZRPropertyRows& rows, const char* labelID, const std::optional<std::string>& value) {
    if (value && !value->empty()) rows.emplace_back(text(labelID), *value);
}

// Rounding to whole seconds comes first, so the carry reaches the minutes: 59.6 becomes 60 and
// prints 0:01:00. 3725.4 becomes 3725 and prints 1:02:05.
std::string durationText(double seconds) {
    const auto total = static_cast<long long>(std::llround(seconds));
    char out[32];
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return out;
}
} // namespace

ZRPropertyListView::ZRPropertyListView(const pf::Rect& frame) : TevKV3View(frame) {}

void ZRPropertyListView::setRows(ZRPropertyRows rows) {
    rows_ = std::move(rows);
    // Three rows give 3 * 16 + 4 = 52 points; the 4 extra points are the space above and below the
    // rows. An empty list collapses to height 0.
    setFrameSize(pf::Size{frame().width(), rows_.size() * kRowHeight + (rows_.empty() ? 0 : 4)});
    setNeedsDisplay();
}

// The label is compared with the text as stored, which for rows made by add() is the localized
// string and not its ID.
std::optional<std::string> ZRPropertyListView::valueOfRow(const std::string& label) const {
    for (const auto& [l, v] : rows_)
        if (l == label) return v;
    return std::nullopt;
}

double ZRPropertyListView::labelColumnWidth() const {
    const pf::Font f = rowFont();
    double w = 0;
    for (const auto& r : rows_) w = std::max(w, f.widthOfString(r.first));
    return std::ceil(w);
}

// The widest label and the widest value are measured separately and may come from different rows.
// A list without rows still answers 8 + 0 + 12 + 0 + 8 = 28.
double ZRPropertyListView::neededWidth() const {
    const pf::Font f = rowFont();
    double v = 0;
    for (const auto& r : rows_) v = std::max(v, f.widthOfString(r.second));
    return std::ceil(kSideMargin + labelColumnWidth() + kGap + v + kSideMargin);
}

void ZRPropertyListView::draw(const pf::Rect& dirty) {
    TevKV3View::draw(dirty);
    auto* gc = pf::GraphicsContext::current();
    if (!gc) return;
    pf::TextAttributes label, value;
    label.font = value.font = rowFont();
    const pf::Color ink = ZRSkin::currentTextColor().value_or(pf::Color::blackColor());
    label.color = ink.colorWithAlphaComponent(0.7);
    value.color = ink;
    label.lineBreak = value.lineBreak = pf::LineBreakMode::TruncateTail;
    const double col = labelColumnWidth();
    const double w = bounds().width();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Rows start 2 points below the top, half of the extra height setRows adds, so row 3 is at
        // 2 + 3 * 16 = 50.
        const double y = 2 + double(i) * kRowHeight;
        // Rows wholly above or below the dirty area are skipped, which matters for long Exif
        // lists.
        if (y > dirty.maxY() || y + kRowHeight < dirty.minY()) continue;
        gc->drawStringInRect(rows_[i].first, pf::Rect(kSideMargin, y, col, kRowHeight), label);
        // The value gets what the label column, the gap and both margins leave: 300 wide with an
        // 80-point label column gives 300 - 80 - 12 - 16 = 192. The sum mirrors neededWidth, so a
        // view of that width cuts no value off; a narrower view is clamped at 0 and truncates.
        gc->drawStringInRect(rows_[i].second, pf::Rect(kSideMargin + col + kGap, y, std::max(0.0, w - col - kGap - 2 * kSideMargin), kRowHeight),
                             value);
    }
}

ZRPropertyViewController::ZRPropertyViewController() {
    // The width of 500 stays until the owner resizes the view, as setRows changes the height
    // alone.
    for (auto* v : {&material_, &photo_, &image_, &exif_, &sound_, &movie_}) *v = std::make_shared<ZRPropertyListView>(pf::Rect(0, 0, 500, 0));
}

std::string ZRPropertyViewController::stringOfMaterialHeader() const { return text("IDGZ_PV_MATERIAL"); }
std::string ZRPropertyViewController::stringOfPhotoHeader() const { return text("IDGZ_PV_PHOTO"); }
std::string ZRPropertyViewController::stringOfImageHeader() const { return text("IDGZ_PV_IMAGE"); }
std::string ZRPropertyViewController::stringOfExifHeader() const { return text("IDGZ_PV_EXIF"); }
std::string ZRPropertyViewController::stringOfGeneralHeader() const { return text("IDGZ_PV_GENERAL"); }

// Every section is built anew and replaced at the end, so no row of the previous file remains. An
// empty path with no original leaves all lists empty but for a paired file's name.
void ZRPropertyViewController::setPath(const std::string& path) {
    path_ = path;
    // Without an original path the shown file counts as its own original, and the material section
    // describes it.
    const std::string original = original_.empty() ? path : original_;
    auto shown = path.empty() ? nullptr : ZRExifInfo::initWithPath_readOnly(path, true);
    // The same file is not read twice: when both paths are equal the two pointers share one
    // object.
    auto orig = original == path ? shown : (original.empty() ? nullptr : ZRExifInfo::initWithPath_readOnly(original, true));

    ZRPropertyRows material, photo, image, exif, general;
    struct stat st {};
    // A failed stat only costs the modification date; the name and folder come from the path
    // itself and are still listed.
    const bool exists = !original.empty() && ::stat(original.c_str(), &st) == 0;
    if (!original.empty()) {
        add(material, "IDGZ_PV_FILE_NAME", pf::path::lastComponent(original));
        add(material, "IDGZ_PV_FOLDER", pf::path::parent(original));
    }
    if (orig) {
        add(material, "IDGZ_PV_FORMAT", orig->stringOfFormat());
        add(material, "IDGZ_PV_FILE_SIZE", orig->stringOfFileSize());
    }
    if (exists) add(material, "IDGZ_PV_MODIFIED", localTime(st.st_mtime));
    if (paired_ && !paired_->empty()) add(material, "IDGZ_PV_PAIRED_FILE", pf::path::lastComponent(*paired_));
    // This row appears only when an original path was set and differs from the shown file.
    if (path != original && !path.empty()) add(material, "IDGZ_PV_EDITED_COPY", pf::path::lastComponent(path));

    if (shown) {
        add(photo, "IDGZ_PV_CAMERA", shown->stringOfModelname());
        add(photo, "IDGZ_PV_LENS", shown->stringOfLensInfo());
        add(photo, "IDGZ_PV_SHOT", shown->stringOfDateOriginalBySystemOrder_withTime_yearIsFourDigit_includeDB(true, true, true, false));
        add(photo, "IDGZ_PV_MODE", shown->stringOfExposureMode());
        add(photo, "IDGZ_PV_APERTURE", shown->stringOfApertureValue());
        add(photo, "IDGZ_PV_SHUTTER", shown->stringOfShutterSpeed());
        add(photo, "IDGZ_PV_ISO", shown->stringOfISOSetting());
        add(photo, "IDGZ_PV_WB", shown->stringOfWhiteBalance());
        add(photo, "IDGZ_PV_EXPOSURE", shown->stringOfExposureCorrection());
        add(photo, "IDGZ_PV_FOCUS", shown->stringOfFucusDistance());
        add(photo, "IDGZ_PV_ART_FILTER", shown->stringOfArtFilerMode());
        add(photo, "IDGZ_PV_MAGIC_FILTER", shown->stringOfMagicFilterMode());

        add(image, "IDGZ_PV_PIXELS", shown->stringOfPixels());
        // A depth of 0 is left out here, because as the text "0" it would pass the empty check in
        // add().
        if (const auto depth = shown->bitDepth()) add(image, "IDGZ_PV_DEPTH", std::to_string(depth));
        add(image, "IDGZ_PV_COLOR_SPACE", shown->stringOfColorSpace());
        const auto icc = ZRImageFilter::getColorProfileDataShouldBeAppliedToFile(path);
        if (!icc.empty())
            if (auto profile = KVZRProfile::colorSyncProfileWithData(icc)) add(image, "IDGZ_PV_PROFILE", profile->description());

        // These rows bypass add(): the metadata keys serve as labels untranslated, and entries
        // with empty values are kept.
        for (const auto& [key, value] : shown->allMetadataEntries()) exif.emplace_back(key, value);

        add(general, "IDGZ_PV_FILE_NAME", pf::path::lastComponent(path));
        add(general, "IDGZ_PV_FORMAT", shown->stringOfFormat());
        add(general, "IDGZ_PV_FILE_SIZE", shown->stringOfFileSize());
        add(general, "IDGZ_PV_PIXELS", shown->stringOfPixels());
    } else if (!path.empty()) {
        // A file whose metadata could not be read still gets its name in the general section.
        add(general, "IDGZ_PV_FILE_NAME", pf::path::lastComponent(path));
    }
    const int32_t kind = path.empty() ? 0 : ZRUtilsGetFileKind(path);
    if (kind == kZRFileKindSound || kind == kZRFileKindMovie) {
        const ZRTimeValue d = ZRUtilsGetMovieDurationTimeValue(path);
        if (d.isValid()) add(general, "IDGZ_PV_DURATION", durationText(d.seconds()));
    }
    material_->setRows(std::move(material));
    photo_->setRows(std::move(photo));
    image_->setRows(std::move(image));
    exif_->setRows(std::move(exif));
    // The sound view takes a copy and must come first, since the next line moves the rows away.
    sound_->setRows(general);
    movie_->setRows(std::move(general));
}

// All six lists count, including those not on display, so the width need not change when another
// section is shown.
double ZRPropertyViewController::calcNeededWidth() const {
    double w = 0;
    for (const auto* v : {&material_, &photo_, &image_, &exif_, &sound_, &movie_}) w = std::max(w, (*v)->neededWidth());
    return std::ceil(w);
}
