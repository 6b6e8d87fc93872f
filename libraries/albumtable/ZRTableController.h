// ZRTableController: the one-column table of albums in a backup view.
//
// Each row shows a 160 x 120 picture of the album's first file beside up to three
// lines of text (name and file count, then the size in KB or MB). Rows are
// reordered by dragging them within the table (pasteboard type "rows", the
// dragged row numbers); the owner renames, deletes and moves the selected album
// and reads the records back in row order. A record is a dictionary with the keys
// below. Main thread only.
#pragma once

#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "platform/ui/Cell.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZRLocalize;

inline constexpr const char* kChangedBackupViewTableViewContentsNotification = "ChangedBackupViewTableViewContentsNotification";
inline constexpr const char* kChangedBackupViewThumbnailNotification = "ChangedBackupViewThumbnail";

// The row cell: the album picture at the icon size, then the lines of text.
class ZRThumbCell : public pf::Cell {
public:
    std::string className() const override { return "ZRThumbCell"; }
    void setThumbImage(pf::ImageRef image) { thumb_ = std::move(image); }
    const pf::ImageRef& thumbImage() const { return thumb_; }
    void setIconSize(const pf::Size& s) { iconSize_ = s; }
    const pf::Size& iconSize() const { return iconSize_; }
    void setMaxRowCount(std::int32_t n) { maxRows_ = n; }
    std::int32_t maxRowCount() const { return maxRows_; }
    void setTextLines(std::vector<std::string> lines) { lines_ = std::move(lines); }
    const std::vector<std::string>& textLines() const { return lines_; }
    void setDrawsBackground(bool on) { drawsBackground_ = on; }
    bool drawsBackground() const { return drawsBackground_; }
    void drawWithFrame_inView(const pf::Rect& frame, pf::View& view) override;

private:
    pf::ImageRef thumb_;
    pf::Size iconSize_{160, 120};
    std::int32_t maxRows_ = 7;
    std::vector<std::string> lines_;
    bool drawsBackground_ = false;
};

class ZRTableController : public pf::Object, public pf::TableViewDataSource, public pf::TableViewDelegate {
public:
    // Keys of an album record.
    static constexpr const char* _zrkeyID = "ID";
    static constexpr const char* _zrKeyNAME = "AlbumName";
    static constexpr const char* _zrKeyFILECOUNT = "FileCount";
    static constexpr const char* _zrKeyFILESIZE = "FileSize";
    static constexpr const char* _zrKeyFILES = "Files";
    static constexpr const char* _zrKeyThumbImage = "thumbImage";
    static constexpr const char* kRowsPboardType = "rows";

    // A controller with the defaults, observing the skin change and announced to the skin.
    static std::shared_ptr<ZRTableController> init();
    ZRTableController();
    ~ZRTableController() override;
    std::string className() const override { return "ZRTableController"; }

    // Serves the table (not retained): delegate, data source, row height, the row
    // cell in the column "name", and drags of rows.
    ZRTableController* initTableView(pf::TableView* table);
    void setMaxRowCount(std::int32_t n) { _MaxRowCount = n; }
    std::int32_t getMaxRowCount() const { return _MaxRowCount; }
    void setAlbumRowHeight(std::int32_t h);
    std::int32_t getAlbumRowHeight() const { return _AlbumRowHeight; }
    // The size as "{w, h}".
    void setAlbumIconSize(const std::string& size);
    std::string getAlbumIconSize() const;
    void reloadTableView();
    void initAlbumsArray() { _AlbumsArray.clear(); }

    // Contents.
    void addRowArray_albumName(const pf::Dictionary& record, const std::string& albumName);
    void addFileArray_albumName(const pf::Array& files, std::int32_t row);
    std::vector<pf::Dictionary>& getAlbumsArray() { return _AlbumsArray; }
    pf::Array getAlbumIDArray() const;
    pf::Array getAlbumNameArray() const;
    std::string getAlbumNameAtIndex(std::int32_t row) const;
    pf::Array getAlbumsArrayAtAlbumName(std::int32_t row) const;
    pf::ImageRef getMakeAlbumIconImage(std::int32_t row) const;
    long getRowCount() const { return long(_AlbumsArray.size()); }

    // Selection.
    long getSelectedRowNo() const;
    bool isThereSelectedCell() const { return getSelectedRowNo() >= 0; }
    pf::Value getSelectedAlbumID() const;

    // Editing.
    bool changeAlbumTitle(const std::optional<std::string>& name);
    bool deleteSelectedRow();
    bool moveSelectedRowIsUpper(bool up);

    // Texts.
    std::string getLocalizeStringFromKey(const std::string& key) const;
    static std::string getChangeEnterString(const std::optional<std::string>& text);
    std::vector<std::string> getAlbumRowArrayAtAlbumName(std::int32_t row) const;
    // "%.2f MB" or "%qu KB" for a size in bytes.
    std::string sizeTextForBytes(std::uint64_t bytes) const;

    // Row pictures.
    pf::ImageRef makeAlbumKeyIconImage(const pf::Dictionary& record) const;
    static pf::ImageRef fitSizeWithBack_newFrame(const pf::ImageRef& image, const pf::Rect& frame);

    void handleSkinChanged(const pf::Notification&) {}

    // Table data source and delegate.
    long numberOfRowsInTableView(pf::TableView&) override;
    pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn* column, long row) override;
    void tableView_willDisplayCell_forTableColumn_row(pf::TableView&, pf::Cell& cell, pf::TableColumn* column, long row) override;
    void tableViewSelectionIsChanging(pf::TableView&) override {}
    bool tableView_writeRowsWithIndexes_toPasteboard(pf::TableView&, const std::set<long>& rows, pf::Pasteboard& pb) override;
    unsigned tableView_validateDrop_proposedRow_proposedDropOperation(pf::TableView&, const pf::DraggingInfo& info, long& row,
                                                                      pf::TableViewDropOperation& op) override;
    bool tableView_acceptDrop_row_dropOperation(pf::TableView&, const pf::DraggingInfo& info, long row,
                                                pf::TableViewDropOperation op) override;

    // The instance fields, public as the library's users read them.
    pf::TableView* _tableViewObj = nullptr;
    std::int32_t _RowCount = 1;
    std::int32_t _AlbumRowHeight = 120;
    std::int32_t _MaxRowCount = 7;
    pf::Size _AlbumIconSize{160, 120};
    std::vector<pf::Dictionary> _AlbumsArray;
    ZRLocalize* _Localize = nullptr;
    pf::Color _textColor = pf::Color::blackColor();

private:
    void selectRow(long row);
    std::shared_ptr<ZRThumbCell> cell_;
    pf::ObserverToken skinObserver_{};
};
