// Names and numbers shared by the thumbnail views, their data sources and their
// callers: thumbnail kinds, sort kinds, colour-mark filter bits, display-attribute
// bits, notification names with their user-info keys and the pasteboard type of
// dragged thumbnails.
#pragma once

#include <cstdint>
#include <string>

// Kinds of thumbnails.
enum TevKV3ThumbnailKind : int {
    kTevThumbKindNone = 0,
    kTevThumbKindImage = 1,
    kTevThumbKindDirectory = 2,
    kTevThumbKindMovie = 3,
    kTevThumbKindSound = 4,
    kTevThumbKindOther = 5,
    kTevThumbKindAlbum = 8,
    kTevThumbKindPerson = 9, // a face of a person, or the person itself
    kTevThumbKindGroup = 10,
    kTevThumbKindFaceGroup = 11, // a face group found by detection, not yet a person
};

// The format code of an individual's (person's) thumbnail.
inline constexpr int kTevThumbFormatIndividual = 5011;

// Sort kinds (the tags of the sort items).
enum TevKV3SortKind : int {
    kTevSortNameAscending = 1000,
    kTevSortNameDescending = 1001,
    kTevSortShootingDateAscending = 1002,
    kTevSortShootingDateDescending = 1003,
    kTevSortFormatAscending = 1004,
    kTevSortFormatDescending = 1005,
    kTevSortUpdateDateAscending = 1006,
    kTevSortUpdateDateDescending = 1007,
    kTevSortCustom = 1008,
};
// The visibility bit of a sort kind in a visible-sort-types set (0 for an unknown kind).
unsigned TevKV3SortKindVisibilityBit(int sortKind);

// Colour-mark filter bits (colorMarkSelectionFlag); 0 shows every file.
enum : unsigned {
    kTevColorMarkFilterFirst = 1,
    kTevColorMarkFilterSecond = 2,
    kTevColorMarkFilterThird = 4,
    kTevColorMarkFilterNoMark = 64,
};

// Display-attribute bits of a thumbnail view.
enum : unsigned {
    kTevThumbDisplayBrowse = 0x20000,      // a thumbnail view of the browse window
    kTevThumbDisplayPluginView = 0x40000,  // a function's own thumbnail view
    kTevThumbDisplayLocationIcon = 0x80000, // location pins on the thumbnails
    kTevThumbDisplayFocusFrame = 0x100000, // focus frames over the pictures
};

// Split types of a data source.
enum : int {
    kTevSplitNone = 0,
    kTevSplitShootingDate = 3,
    kTevSplitAlbum = 4,
};

// Notification names.
inline const std::string kSelectThumbObjectNotification = "SelectThumbObjectNotification";
inline const std::string kUnselectThumbObjectNotification = "UnselectThumbObjectNotification";
inline const std::string kClickedThumbnailNotification = "ClickedThumbnailNotification";
inline const std::string kDoubleclickedThumbnailNotification = "DoubleclickedThumbnailNotification";
inline const std::string kDeleteKeyDownInThumbnailNotification = "DeleteKeyDownInThumbnailNotification";
inline const std::string kDeleteKeyDownInExtThumbnailNotification = "DeleteKeyDownInExtThumbnailNotification";
inline const std::string kEnterKeyDownInExtThumbnailNotification = "EnterKeyDownInExtThumbnailNotification";
// Any other typed key, with its characters under kThumbnailKeyDownEventKey.
inline const std::string kThumbnailKeyDownNotification = "zrThumbnailKeyDownNotification";
inline const std::string kThumbnailKeyDownEventKey = "zrThumbanilKeyDownEventKey";
inline const std::string kDeleteThumbnailsNotification = "DeleteThumbnailsNotification";
inline const std::string kPasetFileToThumbnailViewNotification = "PasetFileToThumbnailViewNotification";
inline const std::string kThumbnailViewReloadForCut = "ThumbnailViewReloadForCut";
inline const std::string kThumbnailViewAndTreeViewReloadForCut = "ThumbnailViewAndTreeViewReloadForCut";
inline const std::string kTevKV3ThumbnailIsUpdatedNotification = "TevKV3ThumbnailIsUpdatedNotification";
inline const std::string kTevKV3ThumbnailViewBecomeFirstResponder = "TevKV3ThumbnailViewBecomeFirstResponder";
inline const std::string kZRThumbColorMarkRotateButtonDidClickNotification =
    "zrThumbColorMarkRotateButtonDidClickNotification";
inline const std::string kTevThumbLoadLocationDataFinished = "TevThumbLoadLocationDataFinished";
// Posted by a folder data source when its folder's contents changed on disk
// (object: the data source).
inline const std::string kTevKV3ThumbnailDataSourceDirDidChangeNotification =
    "TevKV3ThumbnailDataSourceDirDidChangeNotification";

// User-info keys.
inline const std::string kTevKV3ThumbnailFilePath = "TevKV3ThumbnailFilePath";
inline const std::string kThumbEventKey = "thumbEvent";             // the event's modifier flags (integer)
inline const std::string kThumbObjectKey = "thumbObject";           // the thumbnail
inline const std::string kThumbFullpathKey = "thumbFullpath";
inline const std::string kThumbOrgFullpathKey = "thumbOrgFullpath";
inline const std::string kThumbFullpathArrayKey = "thumbFullpathArray";
inline const std::string kZRThumbCellKey = "zrThumbCellKey";
inline const std::string kZRThumbButtonNumberKey = "zrThumbButtonNumberKey";

// The pasteboard type of dragged thumbnails: a property list holding a keyed
// archive of the dragged thumbnails' indexes.
inline const std::string kTevThumbnailPboardType = "TevThumbnailPboardType";
