// TevKV3ThumbnailView: a grid of thumbnails showing one section of a data source.
//
// The view is flipped (rows go down from the top) and as high as its rows; it lives
// in a document view inside a scroll view. Cells are laid out in rows that fill
// the width (or, spread, share it evenly); each row is as high as its tallest
// cell: the picture square plus the captions shown.
//
// Loading: reloadData lists the data source's items on a worker thread (or at once
// with performSync), then arranges and lays them out on the main thread and tells
// the delegate (thumbnailViewDidPrepareDataSource, thumbnailViewReloaded). Pictures
// are decoded by a pool of worker threads of the view's queue, the visible cells
// first and the rest afterwards; the main thread never reads or decodes a file.
// Decoded pictures are kept only for the cells on screen and near them (a bounded
// least-recently-used set); the others are dropped and made again from the
// thumbnail cache when they come back into view.
//
// Selection is kept in the thumbnails (shared by every view of the data source).
// Posted notifications (object: the view): "SelectThumbObjectNotification" and
// "UnselectThumbObjectNotification" when a selection is made or cleared with
// notification, "ClickedThumbnailNotification" on a click,
// "DoubleclickedThumbnailNotification" on a double click or Return (user info
// "thumbEvent": modifier flags, "thumbFullpath": the thumbnail's path),
// "DeleteKeyDownInThumbnailNotification" on Delete in a browse view (display bit
// 0x20000) and "DeleteKeyDownInExtThumbnailNotification" /
// "EnterKeyDownInExtThumbnailNotification" in any other view,
// "TevKV3ThumbnailViewBecomeFirstResponder" when it takes the keyboard focus.
//
// Dragging thumbnails puts "TevThumbnailPboardType" (the keyed archive of a
// TevKV3IndexSet of the dragged indexes, with this process's id and a token of
// the view) and the files on the pasteboard; a drop of that type is accepted only
// from this process and from a live thumbnail view.
#pragma once

#include "sdk/ui/TevInlineTextEditor.h"

#include "sdk/thumbnails/TevKV3IndexSet.h"
#include "sdk/thumbnails/TevKV3ScrollPopUpWindowController.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewCellLayout_p.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"

#include "platform/OperationQueue.h"
#include "platform/ui/Color.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class TevThumbLoader;


class TevKV3ThumbnailView : public pf::View {
public:
    explicit TevKV3ThumbnailView(const pf::Rect& frame = pf::Rect());
    ~TevKV3ThumbnailView() override;
    std::string className() const override { return "TevKV3ThumbnailView"; }

    static constexpr double kMinThumbnailSize = 60;
    // Pages may offer sizes above the slider's 640; this only bounds the layout.
    static constexpr double kMaxThumbnailSize = 2048;

    // Delegate (not retained) and data source (retained).
    TevKV3ThumbnailViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TevKV3ThumbnailViewDelegate* d) { delegate_ = d; }
    // Menus a function lends the view while it is active, by selection: none, one,
    // several. A lent menu comes before the delegate's; nil gives the choice back.
    const std::shared_ptr<pf::Menu>& pluginNoThumbContextMenu() const { return lentMenus_[0]; }
    const std::shared_ptr<pf::Menu>& pluginThumbContextMenu() const { return lentMenus_[1]; }
    const std::shared_ptr<pf::Menu>& someThumbsContextMenu() const { return lentMenus_[2]; }
    void setPluginNoThumbContextMenu(std::shared_ptr<pf::Menu> m) { lentMenus_[0] = std::move(m); }
    void setPluginThumbContextMenu(std::shared_ptr<pf::Menu> m) { lentMenus_[1] = std::move(m); }
    void setSomeThumbsContextMenu(std::shared_ptr<pf::Menu> m) { lentMenus_[2] = std::move(m); }
    const TevKV3ThumbnailDataSourceRef& dataSource() const { return dataSource_; }
    // Stops background work for the old source; shows nothing until reloaded.
    void setDataSource(const TevKV3ThumbnailDataSourceRef& ds);
    std::size_t section() const { return section_; }
    void setSection(std::size_t s) { section_ = s; }
    int extendedMode() const { return extendedMode_; }
    void setExtendedMode(int m) { extendedMode_ = m; }
    // YES when the data source lists files.
    static bool checkIsDataSourceForFiles(const TevKV3ThumbnailDataSource* ds);

    // Loading.
    void reloadData();
    void reloadDataWithPrepareDataSource(bool prepare);
    // skipEmptyItem: thumbnails of files that are gone are left out; performSync:
    // lists and arranges before returning.
    void reloadDataWithPrepareDataSource_skipEmptyItem_performSync(bool prepare, bool skipEmptyItem, bool performSync);
    // Takes the data source's current arrangement: lays out, starts loading pictures.
    void dataSourceDidPrepare(const TevKV3ThumbnailDataSourceRef& ds);
    // Ends the background work of the view (listing and pictures) and waits for it.
    void stopBackgroundProcessing();
    // YES while a listing or picture work of the view runs or waits.
    bool isThumbThreadRunning() const;
    // YES while a listing runs. The view shows its old state until it ends or, for a
    // folder sorted by name, the first part of the new listing as soon as it is read.
    bool isLoading() const { return listing_; }
    // The queue the view's background work runs on.
    const std::shared_ptr<pf::OperationQueue>& queue() const { return queue_; }
    // Every thumbnail of the file (in every view) drops its picture and shows `image`
    // (or loads anew when image is null), and "TevKV3ThumbnailIsUpdatedNotification" is posted.
    static void postUpdateThumbImageWithFilePath_fileID_image(const std::string& path, std::uint64_t fileID,
                                                              const pf::ImageRef& image);
    // Decoded pictures kept at most (the least recently drawn are dropped first).
    std::size_t maxDecodedImageCount() const { return maxDecoded_; }
    void setMaxDecodedImageCount(std::size_t n);
    std::size_t decodedImageCount() const;
    // Worker threads that decode pictures (at least 1).
    static void setLoaderThreadCount(int n);
    static int loaderThreadCount();

    // Contents of the view's section.
    std::size_t numberOfThumbnails() const { return numberOfThumbnailsIgnoreFilter(false); }
    std::size_t numberOfThumbnailsIgnoreFilter(bool ignoreFilter) const;
    TevKV3ThumbnailRef thumbnailAtIndex(std::size_t index) const;
    std::vector<TevKV3ThumbnailRef> thumbnailsAtIndexes(const std::vector<std::size_t>& indexes) const;
    TevKV3ThumbnailRef thumbnailWithPath_ignoreFilter(const std::string& path, bool ignoreFilter) const;
    std::vector<TevKV3ThumbnailRef> thumbnailsIgnoreFilter(bool ignoreFilter) const;
    // kTevNotFound when not shown.
    std::size_t indexOfThumbnail(const TevKV3Thumbnail* thumbnail) const;
    // The selected thumbnails (filter applied), every shown thumbnail, their paths.
    std::vector<TevKV3ThumbnailRef> getSelectedThumbObj() const { return selectedThumbnailsSetIgnoreFilter(false); }
    std::vector<TevKV3ThumbnailRef> getAllThumbObj() const { return thumbnailsIgnoreFilter(false); }
    std::vector<std::string> getAllThumbFullPath() const;
    // A folder moved: every thumbnail inside it (filter ignored) takes the new path.
    void replaceDirPathInAllThumbnailsFrom_to(const std::string& from, const std::string& to);
    // Shows exactly the files of the paths, in that order (a folder data source
    // without a folder is made when the view has no data source).
    void setThumbnailsFromPathArray(const std::vector<std::string>& paths);
    // YES with a selection (filter applied) that holds no folder.
    bool isThumbSelectedWithoutDirectory() const;
    pf::Size getThumbSize() const { return thumbSize_; }
    // YES while the view has the keyboard focus of the key window.
    bool isFocusedView() const;
    // Adds thumbnails of files to the data source (not listed twice) and shows them.
    std::vector<TevKV3ThumbnailRef> addThumbnailsFromImagePaths(const std::vector<std::string>& paths);
    void removeThumbnailsInArray(const std::vector<TevKV3ThumbnailRef>& thumbnails);
    // The thumbnails of these full paths (filter ignored) leave the view.
    void removeThumbnailsFromImagePaths(const std::vector<std::string>& paths);
    // Removes the selected thumbnails from the view (the files stay) and posts
    // "DeleteThumbnailsNotification" with their paths under "thumbFullpathArray".
    void deleteThumbnails();

    // Selection.
    std::vector<TevKV3ThumbnailRef> selectedThumbnailsSetIgnoreFilter(bool ignoreFilter) const;
    std::vector<std::size_t> selectedThumbnailsIndexesIgnoreFilter(bool ignoreFilter) const;
    TevKV3ThumbnailRef lastHitThumbnail() const;
    std::size_t lastHitThumbnailIndex() const; // kTevNotFound when none
    void selectThumbnail_expandSelection_postNotification(const TevKV3ThumbnailRef& thumbnail, bool expand,
                                                          bool postNotification);
    void selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
        const std::vector<TevKV3ThumbnailRef>& thumbnails, const TevKV3ThumbnailRef& hit, bool expand,
        bool postNotification);
    void selectThumbnailsAtIndexes_expandSelection_postNotification(const std::vector<std::size_t>& indexes,
                                                                    bool expand, bool postNotification);
    void selectAll();
    // The selected files on the general pasteboard (ZRPutFilesOnPasteboard).
    bool copy(pf::Object* sender);
    bool cut(pf::Object* sender);
    // Announces the pasteboard's files for a paste into the folder shown
    // (kPasetFileToThumbnailViewNotification); NO when it holds none.
    bool paste(pf::Object* sender);
    void unselectAll();
    void unselectAllWithPostNotification(bool post);
    bool isThumbSelected() const;
    std::string getFirstSelectedThumbFullPath() const;
    std::string getFirstSelectedThumbFullPathAndUnselectOther();
    // Check marks by original path.
    void setCheckedPathArray(const std::vector<std::string>& paths);
    std::vector<std::string> getCheckedOriginalThumbFullPath() const;
    // The checked thumbnails in the view's order.
    std::vector<TevKV3ThumbnailRef> checkedThumbObjIgnoreFilter(bool ignoreFilter) const;
    // Permanent links, both ways.
    std::vector<TevThumbPermanentLinkRef> permanentLinksWithThumbnails(
        const std::vector<TevKV3ThumbnailRef>& thumbnails) const;
    std::vector<TevKV3ThumbnailRef> thumbnailsWithPermanentLinks_ignoreFilter(
        const std::vector<TevThumbPermanentLinkRef>& links, bool ignoreFilter) const;

    // Geometry (view coordinates, flipped).
    pf::Size thumbnailSize() const { return thumbSize_; }
    // Clamped to 60..640 points; the delegate hears thumbSizeChangedWithOldSize.
    void setThumbnailSize(const pf::Size& size);
    void setThumbnailSize_redisplay(const pf::Size& size, bool redisplay);
    // The longest side pictures are decoded at (the thumbnail cache's 640 unless set): a
    // larger cell shows its picture scaled up. Raising it loads the visible pictures again.
    static constexpr double kDefaultLargeThumbnailSize = 640;
    double largeThumbnailSize() const { return largeThumbnailSize_; }
    void setLargeThumbnailSize(double side);
    // The size that fits the view's own height in one row (strips).
    pf::Size calcThumbnailSizeBySelfHeight() const;
    pf::Rect thumbFrameWithThumbnailIndex(std::size_t index) const;
    // The frame of a thumbnail with its captions and buttons, from its cell frame.
    pf::Rect calcWholeFrameWithThumbnail_index_frame(const TevKV3ThumbnailRef& thumbnail, std::size_t index,
                                                     const pf::Rect& frame) const;
    // The picture square inside a cell frame.
    pf::Rect imageFrameInCellFrame(const pf::Rect& cellFrame) const;
    // The index of the cell under a point; kTevNotFound when none.
    std::size_t thumbnailIndexAtPoint(const pf::Point& p) const;
    std::size_t numberOfRows() const { return rowTops_.empty() ? 0 : rowTops_.size() - 1; }
    std::size_t numberOfColumns() const { return columns_; }
    double lineHeightOfRow(std::size_t row) const;
    void updateLineHeightOfRange(std::size_t start, std::size_t length);
    // Makes the view as high as its rows (and as wide as its superview); the
    // delegate hears thumbnailViewDidAdjustFrameSize when the size changed.
    void adjustViewFrame(bool notify);
    // The cells are laid out again even when the width stayed, then the frame fits them.
    void adjustViewFrameForce();
    bool widthSpread() const { return widthSpread_; }
    void setWidthSpread(bool on);
    void scrollToThumbnail(const TevKV3ThumbnailRef& thumbnail);
    // Scrolls the last chosen thumbnail into view, when there is one (after a size or
    // order change).
    void keepChosenThumbnailInView();
    // The part of the view on screen (its scroll view's visible part; the bounds without one).
    pf::Rect visibleRectInView() const;

    // Sorting and grouping.
    int sortKind() const { return arrangement_.sortKind; }
    void setSortKind(int kind);
    bool isSupportedSortType(int kind) const;
    bool canEnableSortType(int kind) const;
    bool createRawJpegGroup() const { return arrangement_.createRawJpegGroup; }
    void setCreateRawJpegGroup(bool on);
    bool rawJpegUseJpegAsMain() const { return arrangement_.rawJpegUseJpegAsMain; }
    void setRawJpegUseJpegAsMain(bool on);
    bool createLibraryGroup() const { return arrangement_.createLibraryGroup; }
    void setCreateLibraryGroup(bool on);
    // Opens or closes a group thumbnail; with applyToStorage the group's open state
    // is written to the catalogue (committed when commit).
    bool openGroup_applyToStorage_commit(const TevKV3ThumbnailRef& group, bool applyToStorage, bool commit);
    // The people of the thumbnails merged into the target's person: their faces and
    // feature data go to it, they leave the catalogue and srcView (this view when
    // null). One catalogue transaction: NO when it failed, and nothing changed.
    bool concatIndividualThumbsFromArray_srcThumbsView_toThumb(const std::vector<TevKV3ThumbnailRef>& people,
                                                               TevKV3ThumbnailView* srcView, const TevKV3ThumbnailRef& target);
    // The albums of the thumbnails merged into the target's album: their files go to
    // it, the emptied albums leave the catalogue and srcView (this view when null), and
    // the target's shooting dates cover all its files. One catalogue transaction: NO
    // when it failed, and nothing changed.
    bool concatAlbumThumbsFromArray_srcThumbsView_toThumb(const std::vector<TevKV3ThumbnailRef>& albums,
                                                          TevKV3ThumbnailView* srcView, const TevKV3ThumbnailRef& target);
    bool closeGroup_applyToStorage_commit(const TevKV3ThumbnailRef& group, bool applyToStorage, bool commit);
    bool setGroup_opened_applyToStorage_commit(const TevKV3ThumbnailRef& group, bool open, bool applyToStorage,
                                               bool commit);
    void openAllGroups_applyToStorage(bool applyToStorage);
    void closeAllGroups_applyToStorage(bool applyToStorage);
    bool canExchangeThumbnails() const { return canExchange_; }
    void setCanExchangeThumbnails(bool on) { canExchange_ = on; }
    // Moves files dropped on the view into its folder with what belongs to them (the
    // catalogue record, colour mark, sound memo); answers the files that could not go.
    // The application gives it; a view without one copies dropped files and never moves them.
    using FileMover = std::function<std::vector<std::string>(const std::vector<std::string>& paths,
                                                             const std::string& folder)>;
    void setFileMover(FileMover mover) { fileMover_ = std::move(mover); }
    // Automatic import: with YES the files the view lists (pictures and movies, filter
    // ignored, in display order) go to the automatic-import handler, at once when the
    // view holds a listing and again after every listing that ends while it is on.
    bool enableAutoImport() const { return autoImport_; }
    void setEnableAutoImport(bool on);
    using AutoImportHandler = std::function<void(TevKV3ThumbnailView* view, const std::vector<std::string>& paths)>;
    // The automatic import of this view, given by whoever makes it (main thread); none:
    // nothing is imported.
    void setAutoImportHandler(AutoImportHandler handler);

    // Filter.
    long displayFileType() const { return filter_.displayFileType; }
    void setDisplayFileType(long mask);
    unsigned colorMarkSelectionFlag() const { return filter_.colorMarkSelectionFlag; }
    void setColorMarkSelectionFlag(unsigned flag);
    int snsUploadFlagVisibility() const { return filter_.snsUploadFlagVisibility; }
    void setSnsUploadFlagVisibility(int v);
    // Only the files of selection box 1 (A) or 2 (B); 0 every file.
    int onlyDisplaySelection() const { return filter_.onlySelection; }
    void setOnlyDisplaySelection(int box);
    bool isShowSubFolder() const { return filter_.showSubFolder; }
    void setShowSubFolder(bool on);
    const std::vector<std::string>& displayTypesArray() const { return filter_.displayTypes; }
    void setDisplayTypesArray(const std::vector<std::string>& types);
    bool isIncludeSubFolder() const { return includeSubFolder_; }
    void setIsIncludeSubFolder(bool on) { includeSubFolder_ = on; }
    // Gives the data source the view's filter and re-lays out.
    void applyFilter();
    // The view's filter with what its data source's options add.
    TevKV3ThumbnailFilter sourceFilter() const;

    // Display switches.
    bool getNeedDisplayName() const { return dispName_; }
    void setNeedDisplayName(bool on) { dispName_ = on; }
    bool getNeedDisplayDate() const { return dispDate_; }
    void setNeedDisplayDate(bool on) { dispDate_ = on; }
    bool getNeedDisplayFormat() const { return dispFormat_; }
    void setNeedDisplayFormat(bool on) { dispFormat_ = on; }
    bool needDisplayKindIcon() const { return dispKindIcon_; }
    void setNeedDisplayKindIcon(bool on) { dispKindIcon_ = on; setNeedsDisplay(); }
    // While the light box shows that many panes, a thumbnail shown in pane 1 to the
    // count carries the pane's number, lit for the focused pane.
    void setVisibleLightBoxViewCount(int n) { lightBoxViewCount_ = n; setNeedsDisplay(); }
    int visibleLightBoxViewCount() const { return lightBoxViewCount_; }
    bool needDisplayLinkSoundIcon() const { return dispLinkSound_; }
    void setNeedDisplayLinkSoundIcon(bool on) { dispLinkSound_ = on; setNeedsDisplay(); }
    bool needsDisplaySNSUploadFlagIcon() const { return dispUpload_; }
    void setNeedsDisplaySNSUploadFlagIcon(bool on) { dispUpload_ = on; setNeedsDisplay(); }
    bool needDisplayColorMarkRotateButton() const { return dispMarkRotate_; }
    void setNeedDisplayColorMarkRotateButton(bool on) { dispMarkRotate_ = on; setNeedsDisplay(); }
    // Tool tips over the cells (name, shooting date, format) show while both the user's
    // option and the view's own switch are on (both are by default).
    bool needDisplayToolTipsByOpDlg() const { return toolTips_; }
    void setNeedDisplayToolTipsByOpDlg(bool on);
    bool isShowThumbToolTip() const { return showToolTip_; }
    void showThumbToolTip(bool on);
    // The tool tip of a thumbnail's cell.
    std::string toolTipForThumbnail(const TevKV3ThumbnailRef& thumbnail) const;
    // The name line as the cell shows it (shortened in the middle to fit, its
    // extension kept); a shortened name shows whole as the cell's tool tip.
    std::string shownNameOfThumbnail(const TevKV3ThumbnailRef& thumbnail) const;
    // The tool tip over a point: the rotate buttons' directions, the cell's tip while
    // tool tips are on, else the whole name of a shortened one.
    std::string toolTipAtPoint(const pf::Point& p) const;
    // YES: the view does not react to mouse buttons (previews that only show).
    bool dontAcceptMouseDown() const { return dontAcceptMouseDown_; }
    void setDontAcceptMouseDown(bool on) { dontAcceptMouseDown_ = on; }
    bool needDisplayFavoriteIcon() const { return dispFavorite_; }
    void setNeedDisplayFavoriteIcon(bool on) { dispFavorite_ = on; setNeedsDisplay(); }
    bool needDisplayRotateButton() const { return dispRotate_; }
    void setNeedDisplayRotateButton(bool on) { dispRotate_ = on; setNeedsDisplay(); }
    bool needDisplayIndividualPullDown() const { return dispPullDown_; }
    void setNeedDisplayIndividualPullDown(bool on) { dispPullDown_ = on; }
    // Optional line 1 or 2 under the captions, with the text shown for a thumbnail without one.
    void setNeedDisplayOptionalLine_emptyText(int line, bool on, const std::string& emptyText);
    bool needDisplayOptionalLine(int line) const { return line >= 1 && line <= 2 && dispOptional_[line - 1]; }
    // The face button on the picture of the file under the mouse; pushing it tells
    // the delegate (thumbnailViewPushedFaceThumbButton).
    bool needDisplayFaceButton() const { return dispFaceButton_; }
    void setNeedDisplayFaceButton(bool on) { dispFaceButton_ = on; setNeedsDisplay(); }
    // The thumbnail under the mouse, null when none.
    TevKV3ThumbnailRef hoveredThumbnail() const;
    // The picture's square of a shown thumbnail (view coordinates); empty when it is not shown.
    pf::Rect imageRectOfThumbnail(const TevKV3Thumbnail* thumbnail) const;
    bool needDisplayEditButton() const { return dispEdit_; }
    void setNeedDisplayEditButton(bool on) { dispEdit_ = on; setNeedsDisplay(); }
    bool needDisplayRemoveButton() const { return dispRemove_; }
    void setNeedDisplayRemoveButton(bool on) { dispRemove_ = on; setNeedsDisplay(); }
    bool needDisplayLocationIcon() const { return (displayAttribute_ & kTevThumbDisplayLocationIcon) != 0; }
    void setNeedDisplayLocationIcon(bool on);
    unsigned displayAttribute() const { return displayAttribute_; }
    void setDisplayAttribute(unsigned a) { displayAttribute_ = a; setNeedsDisplay(); }
    void setNotifyMouseDownInSelectedCell(bool on) { notifyMouseDownInSelected_ = on; }
    // 0 normal, 1 a click toggles (selection without modifier keys adds).
    int selectionMode() const { return selectionMode_; }
    void setSelectionMode(int m) { selectionMode_ = m; }
    bool needDrag() const { return needDrag_; }
    void setNeedDrag(bool on) { needDrag_ = on; }

    // Colours.
    const pf::Color& thumbCellFrameColor() const { return frameColor_; }
    void setThumbCellFrameColor(const pf::Color& c) { frameColor_ = c; setNeedsDisplay(); }
    const pf::Color& thumbCellShadowColor() const { return shadowColor_; }
    void setThumbCellShadowColor(const pf::Color& c) { shadowColor_ = c; setNeedsDisplay(); }
    const pf::Color& thumbCellTextColor() const { return textColor_; }
    void setThumbCellTextColor(const pf::Color& c) { textColor_ = c; setNeedsDisplay(); }
    // The background: the skin's document background (skin colour 0x10000070) unless a
    // fixed colour is used. Captions take the skin's text colour; a selected cell is
    // filled with the frame colour, outlined with the text colour and captioned dark.
    static constexpr unsigned kSkinBackgroundID = 0x10000070;
    pf::Color backgroundColor() const;
    pf::Color captionColor() const;
    void setBackgroundColor(const pf::Color& c) { backColor_ = c; setNeedsDisplay(); }
    bool useFixedBackColor() const { return fixedBack_; }
    void setUseFixedBackColor(bool on) { fixedBack_ = on; setNeedsDisplay(); }

    // Inline rename of a thumbnail's name (files are renamed on disk on accept).
    bool beginInlineEditOfThumbnail(const TevKV3ThumbnailRef& thumbnail);
    void endInlineEdit(bool accept);
    TevInlineTextEditor* inlineEditor() const { return editor_.get(); }

    // The date beside the scroller while the view scrolls: shown when switched on here
    // and the data source's options (when they say) want it.
    bool visibleScrollPopUp() const { return scrollPopUp_; }
    void setVisibleScrollPopUp(bool on);
    TevKV3ScrollPopUpWindowController& scrollPopUpWindowController();
    // What the pop-up says for the top of the part on screen: the local shooting day of
    // the first picture there in the user's date format; empty when none is known.
    std::string scrollPopUpText() const;

    // Dragging.
    std::uint64_t defaultDraggingSourceOperationMaskForLocal(bool local) const;
    std::uint64_t defaultDraggingUpdated(pf::DraggingInfo& info);
    bool defaultPerformDragOperation(pf::DraggingInfo& info);
    // Writes "TevThumbnailPboardType" and the files of the thumbnails.
    bool writeThumbnails_toPasteboard(const std::vector<TevKV3ThumbnailRef>& thumbnails,
                                      const std::shared_ptr<pf::Pasteboard>& pasteboard)
    {
        return writeThumbnailsInArray_toPasteboard_additionalDatas(thumbnails, pasteboard, {});
    }
    // The same, with further types declared after those: each entry's key is a
    // pasteboard type, its value the property list written for it.
    bool writeThumbnailsInArray_toPasteboard_additionalDatas(const std::vector<TevKV3ThumbnailRef>& thumbnails,
                                                            const std::shared_ptr<pf::Pasteboard>& pasteboard,
                                                            const pf::Dictionary& additionalDatas);
    // The dragged indexes of a drop, when it comes from a live thumbnail view of this
    // process (nullptr for a payload of another process or a view that is gone).
    static std::shared_ptr<TevKV3IndexSet> draggedIndexSetFromDraggingInfo(const pf::DraggingInfo& info);
    // The dragged thumbnails of such a drop (empty otherwise).
    static std::vector<TevKV3ThumbnailRef> draggedThumbnailsFromDraggingInfo(const pf::DraggingInfo& info);
    // The album or person under a drop that the dragged albums or people (of a live
    // view) would merge into; null when the drop is no merge.
    TevKV3ThumbnailRef mergeTargetOfDrag(const pf::DraggingInfo& info) const;
    // The token written into this view's drags.
    std::uint64_t dragToken() const { return dragToken_; }
    // The folder the last drop copied or moved files into (thumbnailViewDidCopyFile).
    const std::string& directoryPath() const { return lastFileOperationDirectory_; }
    static TevKV3ThumbnailView* viewWithDragToken(std::uint64_t token);

    // View overrides.
    bool isFlipped() const override { return true; }
    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;
    void mouseUp(pf::Event& e) override;
    void rightMouseDown(pf::Event& e) override;
    void mouseMoved(pf::Event& e) override;
    // Arrows move the selection by one cell or row, Page Up and Page Down by a
    // screen, Home and End to the first and last thumbnail (Shift extends).
    void keyDown(pf::Event& e) override;
    // One notch scrolls about one row.
    void scrollWheel(pf::Event& e) override;
    bool becomeFirstResponder() override;
    std::shared_ptr<pf::Menu> menuForEvent(const pf::Event& e) override;
    unsigned draggingEntered(pf::DraggingInfo& info) override;
    unsigned draggingUpdated(pf::DraggingInfo& info) override;
    void draggingExited() override;
    bool performDragOperation(pf::DraggingInfo& info) override;
    void frameSizeDidChange(const pf::Size& old) override;
    void viewDidMoveToWindow() override;

    // The button of a cell under a point (tests and the mouse handler).
    enum class CellPart { None, Image, Caption, Favorite, Upload, RotateLeft, RotateRight, LinkSound, GroupButton,
                          Mark1, Mark2, Mark3, SelectionA, SelectionB, CheckBox, Edit, Remove, PersonPullDown,
                          OptionalLine1, OptionalLine2, FaceButton };
    // The face button's square on a picture's square.
    static pf::Rect faceButtonRectWithImageRect(const pf::Rect& imageRect);
    CellPart cellPartAtPoint_index(const pf::Point& p, std::size_t* index) const;

    // Called by the loader on the main thread when pictures arrived.
    void picturesDidLoad(const std::vector<TevKV3ThumbnailRef>& thumbs);

private:
    friend class TevThumbLoader;
    void layoutCells();
    void refreshIfRearranged();
    void requestVisiblePictures();
    std::vector<TevKV3ThumbnailRef> visibleWork() const;
    double captionHeight() const;
    void notifySelectionChanged(bool post, bool selected);
    void clickCellPart(CellPart part, const TevKV3ThumbnailRef& t, const pf::Event& e);
    void startDragFromEvent(const pf::Event& e);
    void drawCell(const TevKV3ThumbnailRef& t, std::size_t index, const pf::Rect& cell);
    void tellDrawnRange();
    TevThumbCellLayout cellLayoutForFrame(const pf::Rect& cell, const TevKV3Thumbnail* t) const;
    void pushSettingsToDataSource();
    std::size_t previewCellCount() const;
    void ensureLoader();
    void takePreviewListing(std::uint64_t ticket, const TevKV3ThumbnailDataSourceRef& ds,
                            std::vector<TevKV3ThumbnailRef> items);
    void finishListing(std::uint64_t ticket, const TevKV3ThumbnailDataSourceRef& ds,
                       std::vector<TevKV3ThumbnailRef> items, bool prepare);
    std::vector<TevKV3ThumbnailRef> shown() const;
    void touchDecoded(const TevKV3ThumbnailRef& t);
    void handOverToAutoImport();
    void updateToolTipTracking();
    void evictDecoded();

    TevKV3ThumbnailViewDelegate* delegate_ = nullptr;
    std::array<std::shared_ptr<pf::Menu>, 3> lentMenus_;
    TevKV3ThumbnailDataSourceRef dataSource_;
    std::size_t section_ = 0;
    int extendedMode_ = 0;
    std::shared_ptr<pf::OperationQueue> queue_;
    std::shared_ptr<TevThumbLoader> loader_;
    std::uint64_t listTicket_ = 0;
    bool listing_ = false;

    // Layout.
    pf::Size thumbSize_{160, 160};
    double largeThumbnailSize_ = kDefaultLargeThumbnailSize;
    // The side the cells' pictures are decoded at.
    int pictureSide() const;
    std::vector<double> rowTops_; // row r spans rowTops_[r]..rowTops_[r+1]
    std::size_t columns_ = 1;
    double cellWidth_ = 0, hGap_ = 0;
    std::uint64_t layoutGeneration_ = ~0ull;
    std::vector<TevKV3ThumbnailRef> cells_; // the shown thumbnails, in order
    bool widthSpread_ = false;

    TevKV3ThumbnailArrangement arrangement_;
    TevKV3ThumbnailFilter filter_;
    bool includeSubFolder_ = false, canExchange_ = false, autoImport_ = false;
    int lightBoxViewCount_ = 0;
    bool dispName_ = true, dispDate_ = false, dispFormat_ = false, dispKindIcon_ = true, dispLinkSound_ = true,
         dispUpload_ = true, dispMarkRotate_ = false, toolTips_ = true, dispFavorite_ = true, dispRotate_ = false,
         dispPullDown_ = false, dispEdit_ = false, dispRemove_ = false, dispFaceButton_ = false;
    bool dispOptional_[2] = {false, false};
    std::string optionalEmptyText_[2];
    unsigned displayAttribute_ = 0;
    bool notifyMouseDownInSelected_ = false, needDrag_ = true, showToolTip_ = true, dontAcceptMouseDown_ = false;
    std::size_t toolTipIndex_ = kTevNotFound;
    CellPart toolTipPart_ = CellPart::None;
    bool hasDirectories_ = false;
    std::uint64_t listingCount_ = 0, autoImportedListing_ = ~0ull;
    AutoImportHandler autoImportHandler_;
    int selectionMode_ = 0;
    pf::Color frameColor_, shadowColor_, textColor_, backColor_;
    bool fixedBack_ = false;

    std::weak_ptr<TevKV3Thumbnail> lastHit_;
    std::size_t anchor_ = kTevNotFound;
    pf::Point mouseDownPoint_;
    bool mouseDownInCell_ = false, dragStarted_ = false;
    bool scrollPopUp_ = false;
    std::unique_ptr<TevKV3ScrollPopUpWindowController> scrollPopUpController_;
    void scrollPositionChanged();
    // Asks the delegate, then merges the dropped albums or people into the target.
    bool mergeDroppedThumbnails(const pf::DraggingInfo& info, const TevKV3ThumbnailRef& target);
    std::size_t dropIndex_ = kTevNotFound;

    std::shared_ptr<TevInlineTextEditor> editor_;
    std::weak_ptr<TevKV3Thumbnail> editing_;

    std::size_t maxDecoded_ = 400;
    // Decoded pictures with the clock of their last use.
    std::unordered_map<const TevKV3Thumbnail*, std::pair<std::weak_ptr<TevKV3Thumbnail>, std::uint64_t>> decoded_;
    std::uint64_t useClock_ = 0;
    std::unordered_map<const TevKV3Thumbnail*, std::size_t> cellIndex_;
    bool finishedNotified_ = false;
    std::uint64_t dragToken_ = 0;
    std::string lastFileOperationDirectory_;
    FileMover fileMover_;
    void tokenRegistry_register();
};
using TevKV3ThumbnailViewRef = std::shared_ptr<TevKV3ThumbnailView>;
