// Reset editing from the browse window on a catalogue on disk: the edited copy goes
// to the Trash and the record forgets the edit, an unedited file only gets its
// catalogue picture anew, an edit-cache entry that links to a user's picture leaves
// that picture alone, and the view draws the unedited picture without a refresh.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "platform/Trash.h"
#include "platform/ui/MenuItem.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"

#include <unistd.h>

using namespace librarytest;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

bool writeColour(const std::string& path, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto bmp = ZRBitmap::create(64, 48, 3, 8);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            auto* px = bmp->row(y) + x * 3;
            px[0] = r, px[1] = g, px[2] = b;
        }
    FileSave saver;
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.95f, false) == 0;
}

class BrowseResetEditing : public LibraryPages {
protected:
    // A file whose edit-cache entry is a copy in the edit-cache folder (or a link there).
    std::string edit(const std::string& n, const std::string& target = {}) {
        const std::string folder = TevDatabase::editCacheDirectory();
        fs::create_directories(folder);
        const std::string copy = folder + "/" + n + ".edit.jpg";
        if (target.empty()) EXPECT_TRUE(writeColour(copy, 230, 20, 20));
        else EXPECT_EQ(::symlink(target.c_str(), copy.c_str()), 0);
        EXPECT_TRUE(TevDatabase::setEditCacheFileName_forFile_commit_fileDBMgr(n + ".edit.jpg", path(n), true, nullptr));
        return copy;
    }
    std::string editName(const std::string& n) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        std::string name;
        if (files->GetFileRecordByID(ids_[n], rec.put()) == kTevDB4_OK && rec) rec->GetEditCacheName(&name);
        return name;
    }
    bool hasCatalogueThumb(const std::string& n) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        pf::Data d;
        return files->GetThumbnailData(ids_[n], 2, &d) == kTevDB4_OK && !d.empty();
    }
    TevKV3ThumbnailRef thumb(const std::string& n) {
        for (const auto& t : view().thumbnailsIgnoreFilter(true))
            if (fs::path(t->fullPath()).filename() == n) return t;
        return nullptr;
    }
    // The middle pixel of the thumbnail's loaded picture: red of the edit or grey.
    unsigned red(const std::string& n) {
        auto t = thumb(n);
        auto image = t ? t->thumbImage() : nullptr;
        if (!image) return 0;
        const pf::Size s = image->pixelSize();
        return (image->pixelRGBA(int(s.width) / 2, int(s.height) / 2) >> 24) & 0xFF;
    }
    bool enabled() {
        pf::MenuItem item("x", "doPluginToolButton:");
        item.setTag(2218);
        return window_->validateMenuItem(item).value_or(false);
    }
};

} // namespace

TEST_F(BrowseResetEditing, TheEditedCopyGoesTheFileStaysAndTheViewShowsTheUneditedPicture) {
    for (const char* n : {"edited.jpg", "plain.jpg", "linked.jpg"}) addFile(n);
    const std::string user = tempDir() + "/users-own.jpg";
    ASSERT_TRUE(writeColour(user, 10, 200, 10));
    const std::string copy = edit("edited.jpg");
    const std::string link = edit("linked.jpg", user);
    auto& w = open(3);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    ASSERT_TRUE(spinUntil([&] { return shown({"edited.jpg", "linked.jpg", "plain.jpg"}); }));
    ASSERT_TRUE(thumb("edited.jpg"));
    ASSERT_EQ(thumb("edited.jpg")->cacheFullPath(), copy);
    ASSERT_TRUE(spinUntil([&] { return red("edited.jpg") > 180; }));
    view().unselectAll();
    view().selectThumbnail_expandSelection_postNotification(thumb("plain.jpg"), false, false);
    EXPECT_FALSE(enabled()) << "nothing to reset";
    for (const char* n : {"edited.jpg", "linked.jpg"}) view().selectThumbnail_expandSelection_postNotification(thumb(n), true, false);
    ASSERT_TRUE(enabled());
    w.doPluginToolButton_tag(nullptr, 2218);
    // The copy and the link are in the Trash; the link's target, the user's picture, is
    // where it was, whole.
    const std::string trash = pf::Trash::homeTrashPath() + "/files/";
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(trash + fs::path(copy).filename().string()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(trash + fs::path(link).filename().string())));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(user)));
    EXPECT_GT(fs::file_size(user), 0u);
    // The views hear of the new pictures and list the files again.
    ASSERT_TRUE(spinUntil([&] { return shown({"edited.jpg", "linked.jpg", "plain.jpg"}); }));
    for (const char* n : {"edited.jpg", "plain.jpg", "linked.jpg"}) {
        EXPECT_TRUE(fs::exists(path(n))) << n;
        EXPECT_EQ(editName(n), "") << n;
        EXPECT_TRUE(hasCatalogueThumb(n)) << n;
        ASSERT_TRUE(thumb(n)) << n;
        EXPECT_EQ(thumb(n)->cacheFullPath(), path(n)) << n;
    }
    // The view loads the unedited, grey picture by itself.
    EXPECT_TRUE(spinUntil([&] {
        auto t = thumb("edited.jpg");
        return t && t->isCompleteLoadImage() && red("edited.jpg") < 150;
    }, 20));
    EXPECT_FALSE(enabled());
}
