// The album table on a real table view offscreen, with row pictures made from real files.
#include "libraries/albumtable/ZRTableController.h"

#include "platform/Task.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh controller serving a one-column table, and a temporary folder for
// picture files. The table needs no window, since the tests ask it and the controller directly.
class AlbumTable : public ::testing::Test {
protected:
    void SetUp() override {
        pf::Application::sharedApplication();
        // Row texts such as "12 files" come from this string table, so it is loaded before a
        // controller is made.
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        std::string t = (fs::temp_directory_path() / "albumtable-XXXXXX").string();
        // mkdtemp fills in the X characters inside t, which is why dir_ is taken from t only
        // afterwards.
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir_ = t;
        table_ = std::make_shared<pf::TableView>(pf::Rect(0, 0, 400, 600));
        // The identifier must be "name", because initTableView puts its row cell into the column
        // of that name.
        auto column = std::make_shared<pf::TableColumn>("name");
        column->setWidth(400);
        table_->addTableColumn(column);
        controller_ = ZRTableController::init();
        // The controller does not retain the table; table_ keeps it alive for the whole test.
        controller_->initTableView(table_.get());
    }
    void TearDown() override {
        // The controller goes first, while the table it points to still exists.
        controller_.reset();
        fs::remove_all(dir_);
    }
    // The ID is derived from the name, "A0" giving "A0-id", so a test can tell whether a record
    // kept its identity after its name changed.
    pf::Dictionary record(const std::string& name, const std::string& count = "1", std::uint64_t size = 0,
                          pf::Array files = {}) {
        return {{ZRTableController::_zrkeyID, pf::Value(name + "-id")},
                {ZRTableController::_zrKeyNAME, pf::Value(name)},
                {ZRTableController::_zrKeyFILECOUNT, pf::Value(count)},
                {ZRTableController::_zrKeyFILESIZE, pf::Value(std::int64_t(size))},
                {ZRTableController::_zrKeyFILES, pf::Value(files)}};
    }
    // Adds albums A0, A1 and so on, then reloads once, so that the table's row count agrees with
    // the records before a test selects a row.
    void fill(int n) {
        for (int i = 0; i < n; ++i) controller_->addRowArray_albumName(record("A" + std::to_string(i)), "");
        controller_->reloadTableView();
    }
    // Reads the names back from the controller's records, so it shows the stored order and not
    // what the table has drawn.
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (const auto& v : controller_->getAlbumNameArray()) out.push_back(v.stringValue());
        return out;
    }
    // Passing false replaces the earlier selection, so exactly one row is selected afterwards.
    void selectRow(long r) { table_->selectRowIndexes_byExtendingSelection({r}, false); }
    // Writes a picture of one plain colour, so single pixels can be checked later. A failure is
    // reported with EXPECT because the ASSERT macros cannot be used in a function that returns a
    // value.
    std::string picture(const std::string& name, const std::string& size, const std::string& colour) {
        const std::string p = dir_ + "/" + name;
        auto r = pf::Task::run("/usr/bin/convert", {"-size", size, "xc:" + colour, p});
        EXPECT_TRUE(r && r->status == 0);
        return p;
    }

    std::string dir_;
    std::shared_ptr<pf::TableView> table_;
    std::shared_ptr<ZRTableController> controller_;
};

} // namespace

TEST_F(AlbumTable, DefaultsAndTheTableItServes) {
    EXPECT_EQ(controller_->_RowCount, 1);
    EXPECT_EQ(controller_->getAlbumRowHeight(), 120);
    EXPECT_EQ(controller_->getMaxRowCount(), 7);
    EXPECT_EQ(controller_->getAlbumIconSize(), "{160, 120}");
    // The table took its row height from the controller's default of 120 during initTableView in
    // SetUp.
    EXPECT_EQ(table_->rowHeight(), 120);
    EXPECT_EQ(table_->dataSource(), controller_.get());
    EXPECT_NE(std::dynamic_pointer_cast<ZRThumbCell>(table_->tableColumnWithIdentifier("name")->dataCell()), nullptr);
    controller_->setAlbumIconSize("{80, 60}");
    EXPECT_EQ(controller_->getAlbumIconSize(), "{80, 60}");
    // Announced to the skin with its handler.
    std::string selector;
    // The announcement is posted while init runs, so the observer must be in place before the
    // second controller is made; the fixture's own controller was announced too early to be seen.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kZRSkinControlIsCreated, nullptr,
        [&](const pf::Notification& n) { selector = n.userInfo().at(kZRSKeySelector).stringValue(); });
    auto another = ZRTableController::init();
    EXPECT_EQ(selector, "handleSkinChanged:");
    // The block refers to the local variable selector, so it must be removed before the test
    // returns.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(AlbumTable, RowTextsShowNameCountAndSize) {
    struct Row {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit changes at 1024 KB: one KB less stays "1023 KB", and 1024 KB becomes "1.00 MB".
    // 1536 KB divided by 1024 gives 1.50. Whole KB are cut off and not rounded, so 1023 bytes show
    // as 0 KB.
    const Row rows[] = {{1023ull * 1024, "1023 KB"}, {1024ull * 1024, "1.00 MB"}, {1536ull * 1024, "1.50 MB"}, {1023, "0 KB"}};
    for (const auto& r : rows) EXPECT_EQ(controller_->sizeTextForBytes(r.bytes), r.text) << r.bytes;

    controller_->addRowArray_albumName(record("Summer", "12", 1536ull * 1024), "");
    // An empty name and an empty count check the replacement texts "no name" and "0 files".
    controller_->addRowArray_albumName(record("", "", 10), "");
    EXPECT_EQ(controller_->getAlbumRowArrayAtAlbumName(0), (std::vector<std::string>{"Summer", "12 files", "Size: 1.50 MB"}));
    EXPECT_EQ(controller_->getAlbumRowArrayAtAlbumName(1), (std::vector<std::string>{"no name", "0 files", "Size: 0 KB"}));
    // Both %s and %d become %@, whatever type they stood for; a missing text gives an empty
    // string.
    EXPECT_EQ(ZRTableController::getChangeEnterString("%s has %d"), "%@ has %@");
    EXPECT_EQ(ZRTableController::getChangeEnterString(std::nullopt), "");
    EXPECT_EQ(controller_->getLocalizeStringFromKey("NO_SUCH_KEY_HERE"), "");
    // The table shows the name and hands the lines to the row cell.
    controller_->reloadTableView();
    EXPECT_EQ(table_->objectValueAt(0, 0).stringValue(), "Summer");
    auto cell = std::dynamic_pointer_cast<ZRThumbCell>(table_->tableColumnWithIdentifier("name")->dataCell());
    EXPECT_EQ(cell->textLines().at(1), "12 files");
}

TEST_F(AlbumTable, RenameDeleteAndMoveTheSelectedRow) {
    fill(3);
    // Without a selection a rename is refused, while a move answers true and has nothing to do.
    EXPECT_FALSE(controller_->changeAlbumTitle("x")) << "no row selected";
    EXPECT_TRUE(controller_->moveSelectedRowIsUpper(true));
    selectRow(0);
    pf::Dictionary posted;
    // The observer keeps a copy of the user info, so the posted record can be examined after the
    // call has returned.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kChangedBackupViewTableViewContentsNotification, nullptr, [&](const pf::Notification& n) { posted = n.userInfo(); });
    // A missing name is refused even though a row is selected.
    EXPECT_FALSE(controller_->changeAlbumTitle(std::nullopt));
    EXPECT_TRUE(controller_->changeAlbumTitle("Renamed"));
    EXPECT_EQ(posted.at(ZRTableController::_zrKeyNAME).stringValue(), "Renamed");
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    // The rename changes the name only: the record still has the ID built from "A0".
    EXPECT_EQ(controller_->getSelectedAlbumID().stringValue(), "A0-id");

    // Moving the first up or the last down changes nothing.
    EXPECT_TRUE(controller_->moveSelectedRowIsUpper(true));
    EXPECT_EQ(order(), (std::vector<std::string>{"Renamed", "A1", "A2"}));
    // Moving down swaps the record with A1 below it, and the selection follows the album from row
    // 0 to row 1.
    EXPECT_TRUE(controller_->moveSelectedRowIsUpper(false));
    EXPECT_EQ(order(), (std::vector<std::string>{"A1", "Renamed", "A2"}));
    EXPECT_EQ(controller_->getSelectedRowNo(), 1);
    selectRow(2);
    EXPECT_TRUE(controller_->moveSelectedRowIsUpper(false));
    EXPECT_EQ(order(), (std::vector<std::string>{"A1", "Renamed", "A2"}));

    // Deleting the first row selects the new first row.
    int deletions = 0;
    auto t2 = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kChangedBackupViewThumbnailNotification, nullptr, [&](const pf::Notification&) { ++deletions; });
    // The order is now A1, Renamed, A2, so this deletes A1.
    selectRow(0);
    EXPECT_TRUE(controller_->deleteSelectedRow());
    EXPECT_EQ(order(), (std::vector<std::string>{"Renamed", "A2"}));
    EXPECT_EQ(controller_->getSelectedRowNo(), 0);
    // The table already counts two rows, with no reload by the test, so the deletion itself brings
    // the table up to date.
    EXPECT_EQ(table_->numberOfRows(), 2);
    EXPECT_EQ(deletions, 1);
    table_->deselectAll();
    EXPECT_TRUE(controller_->deleteSelectedRow()) << "nothing selected answers YES";
    EXPECT_EQ(controller_->getRowCount(), 2);
    // The block refers to the local counter, so it has to go before the counter does.
    pf::NotificationCenter::defaultCenter().removeObserver(t2);
}

TEST_F(AlbumTable, DraggedRowsMoveAboveTheDropRow) {
    fill(5);
    auto pb = std::make_shared<pf::Pasteboard>();
    // Puts the row numbers 0 and 2 on the pasteboard, as the start of a drag would; the drop below
    // reads them back from there.
    ASSERT_TRUE(controller_->tableView_writeRowsWithIndexes_toPasteboard(*table_, {0, 2}, *pb));
    pf::DraggingInfo info;
    info.pasteboard = pb;
    // Row and operation are passed by reference to the validation, so they have to be variables
    // and not literals.
    long row = 4;
    auto above = pf::TableViewDropOperation::Above, on = pf::TableViewDropOperation::On;
    EXPECT_EQ(controller_->tableView_validateDrop_proposedRow_proposedDropOperation(*table_, info, row, above),
              unsigned(pf::DragOperationGeneric));
    EXPECT_EQ(controller_->tableView_validateDrop_proposedRow_proposedDropOperation(*table_, info, row, on),
              unsigned(pf::DragOperationNone));
    // Accepting makes its own check of the operation: a drop on a row is refused even without
    // asking the validation first.
    EXPECT_FALSE(controller_->tableView_acceptDrop_row_dropOperation(*table_, info, 4, on));
    EXPECT_TRUE(controller_->tableView_acceptDrop_row_dropOperation(*table_, info, 4, above));
    // Taking out A0 and A2 leaves A1, A3, A4. Row 4 was A4 before the move, so the two go in front
    // of it, in their old order. A2 ends at row 3, which is the selection checked next.
    EXPECT_EQ(order(), (std::vector<std::string>{"A1", "A3", "A0", "A2", "A4"}));
    EXPECT_EQ(controller_->getSelectedRowNo(), 3) << "the last moved row ends selected";
    // A pasteboard without rows is refused.
    pf::DraggingInfo other;
    other.pasteboard = std::make_shared<pf::Pasteboard>();
    EXPECT_FALSE(controller_->tableView_acceptDrop_row_dropOperation(*table_, other, 0, above));
}

TEST_F(AlbumTable, RowPicturesAreFittedOnWhite) {
    // 60 x 120 already has the full height of the icon, so it keeps its size and is centred with
    // (160 - 60) / 2 = 50 white columns at each side.
    const std::string portrait = picture("portrait.png", "60x120", "red");
    // 400 x 50 is limited by its width: the scale 160 / 400 = 0.4 gives 160 x 20, which leaves 50
    // white rows above and below.
    const std::string pano = picture("pano.png", "400x50", "blue");
    controller_->addRowArray_albumName(record("P", "1", 0, {pf::Value(portrait)}), "");
    controller_->addRowArray_albumName(record("W", "1", 0, {pf::Value(pano)}), "");
    // No file is ever written at this path, so loading the picture must fail.
    controller_->addRowArray_albumName(record("Missing", "1", 0, {pf::Value(dir_ + "/gone.png")}), "");
    controller_->addRowArray_albumName(record("Empty"), "");
    auto p = controller_->getMakeAlbumIconImage(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->size().width, 160);
    EXPECT_EQ(p->size().height, 120);
    // Red is in the top byte of the pixel value, then green, blue and alpha. The limits leave room
    // for small changes from scaling; white ignores alpha.
    auto red = [](unsigned px) { return (px >> 24) > 200 && ((px >> 16) & 0xFF) < 60; };
    auto white = [](unsigned px) { return (px >> 8) == 0xFFFFFF; };
    // Portrait: 60 wide in the middle, white at both sides.
    EXPECT_TRUE(red(p->pixelRGBA(80, 60)));
    EXPECT_TRUE(white(p->pixelRGBA(5, 60)));
    EXPECT_TRUE(white(p->pixelRGBA(155, 60)));
    // Panoramic: 20 high in the middle, white above and below.
    auto w = controller_->getMakeAlbumIconImage(1);
    ASSERT_TRUE(w);
    const unsigned mid = w->pixelRGBA(80, 60);
    EXPECT_GT(mid & 0xFF00, 0xC000u) << std::hex << mid;  // blue channel high
    EXPECT_TRUE(white(w->pixelRGBA(80, 5)));
    EXPECT_TRUE(white(w->pixelRGBA(80, 115)));
    // No picture for a missing or empty file list.
    EXPECT_FALSE(controller_->getMakeAlbumIconImage(2));
    EXPECT_FALSE(controller_->getMakeAlbumIconImage(3));
    // A frame without width has no area to draw in and gives no image, even for a good picture.
    EXPECT_FALSE(ZRTableController::fitSizeWithBack_newFrame(p, pf::Rect(0, 0, 0, 10)));
}
