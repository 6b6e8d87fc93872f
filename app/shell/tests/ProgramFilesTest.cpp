// Files moved in the running program keep their catalogue records and colour marks:
// a move out of selection box A to another file system whose source cannot be
// removed, and a drag from another thumbnail view into the folder shown.
#include "InProcessProgram.h"

#include "app/browse/ZRSelectionBoxController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SavePanel.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/core/ZRLocalize.h"
#include "platform/ui/Alert.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using lumiotest::InProcessProgram;
using lumiotest::addFileRecord;

namespace {

// Sets or clears an inode flag (append-only, immutable); false where that is not allowed.
bool setInodeFlag(const std::string& path, int flag, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | flag) : (flags & ~flag);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

dev_t deviceOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : dev_t(0);
}

} // namespace

TEST(ProgramFiles, AMoveToAnotherFileSystemWhoseSourceStaysIsACopyAndTheRecordStaysWithTheSource)
{
    // No warning about the file left in the box when the test's program quits.
    InProcessProgram program({.pictures = 2, .settings = {{"zrUDDontShowSelectionAliveAlert", pf::Value(1)}}});
    const std::string source = program.picturePath(1);
    const std::string target = "/dev/shm/lumio-move-" + std::to_string(::getpid());
    fs::create_directories(target);
    if (deviceOf(target) == deviceOf(program.picturesFolder()))
        GTEST_SKIP() << "no second file system here";
    std::uint64_t id = 0, idAtSource = 0, idAtTarget = 0;
    int markAtSource = 0;
    bool lockedFolder = false;
    program.run([&](InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(2));
        id = addFileRecord(source);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(ZRDBColorMark::mark_which({source}, 2));
        ZRSelectionBoxController* boxes = p.window()->selectionBoxController();
        ASSERT_EQ(boxes->addFiles_from_to({source}, nullptr, 1).size(), 1u);
        // Files may be added to the folder but none removed from it.
        lockedFolder = setInodeFlag(p.picturesFolder(), FS_APPEND_FL, true);
        if (!lockedFolder)
            return;
        p.modal().answer("openPanel", pf::kModalResponseStop,
                         [&](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->choosePaths({target}); });
        // The program says that the file was copied instead, and keeps it in the box.
        p.modal().answer("alert:" + ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KV2_WARNING_SELECTION_MOVED"),
                         pf::AlertFirstButtonReturn);
        boxes->moveButton(1)->performClick();
        InProcessProgram::spin(0.2);
        setInodeFlag(p.picturesFolder(), FS_APPEND_FL, false);
        idAtSource = TevDatabase::fileIDOfFile(source);
        idAtTarget = TevDatabase::fileIDOfFile(target + "/picture-1.jpg");
        markAtSource = ZRDBColorMark::markNumForPath(source);
    });
    if (!lockedFolder) {
        fs::remove_all(target);
        GTEST_SKIP() << "the file system cannot make a folder append-only here";
    }
    EXPECT_TRUE(program.modal().problems().empty()) << program.modal().problems().front();
    EXPECT_TRUE(fs::exists(source));
    // One copy, made once; the record and the mark stay with the file that stayed.
    std::vector<std::string> copies;
    for (const auto& e : fs::directory_iterator(target))
        copies.push_back(e.path().filename().string());
    EXPECT_EQ(copies, std::vector<std::string>{"picture-1.jpg"});
    EXPECT_EQ(idAtSource, id);
    EXPECT_EQ(idAtTarget, 0u);
    EXPECT_EQ(markAtSource, 2);
    fs::remove_all(target);
}

TEST(ProgramFiles, ADragFromAnotherThumbnailViewMovesTheRecordAndTheMarkWithTheFile)
{
    InProcessProgram program({.pictures = 2});
    const std::string other = program.picturesFolder() + "-other";
    fs::create_directories(other);
    const std::string dragged = other + "/dragged.jpg";
    ASSERT_TRUE(lumiotest::writeProgramTestJPEG(dragged));
    const std::string arrived = program.picturesFolder() + "/dragged.jpg";
    std::uint64_t id = 0, idAfter = 0, idLeft = 0;
    int markAfter = 0;
    bool dropped = false;
    program.run([&](InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(2));
        id = addFileRecord(dragged);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(ZRDBColorMark::mark_which({dragged}, 3));
        ZRSelectionBoxController* boxes = p.window()->selectionBoxController();
        ASSERT_EQ(boxes->addFiles_from_to({dragged}, nullptr, 1).size(), 1u);
        auto& box = *boxes->getSelectionBoxThumbnailViewA();
        // From box A onto the folder's thumbnails, as a move.
        pf::DraggingInfo info;
        info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
        ASSERT_TRUE(box.writeThumbnails_toPasteboard({box.thumbnailWithPath_ignoreFilter(dragged, true)}, info.pasteboard));
        info.draggingSource = &box;
        info.sourceOperationMask = pf::DragOperationMove | pf::DragOperationCopy;
        dropped = p.thumbnailView()->performDragOperation(info);
        InProcessProgram::spin(0.2);
        idAfter = TevDatabase::fileIDOfFile(arrived);
        idLeft = TevDatabase::fileIDOfFile(dragged);
        markAfter = ZRDBColorMark::markNumForPath(arrived);
    });
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(fs::exists(arrived));
    EXPECT_FALSE(fs::exists(dragged));
    EXPECT_EQ(idAfter, id);
    EXPECT_EQ(idLeft, 0u);
    EXPECT_EQ(markAfter, 3);
}
