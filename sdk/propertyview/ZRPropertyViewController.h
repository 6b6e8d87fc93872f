// ZRPropertyViewController: every property of one file as lists of label and value
// rows, one list per section: for stills the material (the file itself), the photo
// (how it was taken), the image (pixels, depth, colour space, profile) and the Exif
// section (every Exif, IPTC and XMP value the file carries); for sounds and movies one
// general section. The files are given in the order paired path, original path,
// path (the edited copy or the file); setPath reads them. calcNeededWidth answers
// the width that shows the widest row whole.
#pragma once

#include "platform/Object.h"
#include "sdk/ui/TevKV3View.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using ZRPropertyRows = std::vector<std::pair<std::string, std::string>>;

// A flipped list of rows: the label in a column as wide as the widest label, the value after it.
class ZRPropertyListView : public TevKV3View {
public:
    static constexpr double kRowHeight = 16;
    explicit ZRPropertyListView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRPropertyListView"; }
    bool isFlipped() const override { return true; }
    void setRows(ZRPropertyRows rows);
    const ZRPropertyRows& rows() const { return rows_; }
    // The value of the first row with a label, or nullopt.
    std::optional<std::string> valueOfRow(const std::string& label) const;
    double labelColumnWidth() const;
    double neededWidth() const;
    void draw(const pf::Rect& dirty) override;

private:
    ZRPropertyRows rows_;
};

class ZRPropertyViewController : public pf::Object {
public:
    ZRPropertyViewController();
    std::string className() const override { return "ZRPropertyViewController"; }

    void setPairedPath(const std::optional<std::string>& path) { paired_ = path; }
    void setOriginalPath(const std::string& path) { original_ = path; }
    // The file shown (the edited copy when there is one); reads every section.
    void setPath(const std::string& path);
    const std::string& path() const { return path_; }

    const std::shared_ptr<ZRPropertyListView>& materialPropertyView() const { return material_; }
    const std::shared_ptr<ZRPropertyListView>& photoPropertyView() const { return photo_; }
    const std::shared_ptr<ZRPropertyListView>& imagePropertyView() const { return image_; }
    const std::shared_ptr<ZRPropertyListView>& exifPropertyView() const { return exif_; }
    const std::shared_ptr<ZRPropertyListView>& soundPropertyView() const { return sound_; }
    const std::shared_ptr<ZRPropertyListView>& moviePropertyView() const { return movie_; }

    std::string stringOfMaterialHeader() const;
    std::string stringOfPhotoHeader() const;
    std::string stringOfImageHeader() const;
    std::string stringOfExifHeader() const;
    std::string stringOfGeneralHeader() const;

    double calcNeededWidth() const;

private:
    std::optional<std::string> paired_;
    std::string original_, path_;
    std::shared_ptr<ZRPropertyListView> material_, photo_, image_, exif_, sound_, movie_;
};
