// The browse window's commands and the one table that dispatch and validation read.
//
// A command is reached by its tag (menu items, tool-strip buttons and control bars
// send doPluginToolButton: with it; plug-ins and browse views send the tag) or by an
// action of the responder chain, or both; either way the same row runs. A command
// with a tag has that tag as its value, so `tagOf(ZRBrowsCommand::refresh)` names
// the tag; commands reached by action only are numbered above every tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pf {
class Object;
class MenuItem;
}
class ZRBrowsWindowController;

// A command of menus, tool strip and control bars (0 = none).
using ZRBrowseCommandTag = std::int32_t;

enum class ZRBrowsCommand : std::int32_t {
    // Window, panes and thumbnail display
    closeWindow = 2,
    showHideProperty = 80,
    showHideStatusBar = 90,
    showHideSelectionBoxes = 91,
    showHideNavigation = 200,
    showHideThumbnailArea = 205,
    browseMode = 210,
    viewMode = 211,
    calendarMode1 = 220,
    calendarMode2 = 221,
    thumbSizeSmall = 231,
    thumbSizeMedium = 232,
    thumbSizeLarge = 233,
    thumbSizeLargest = 234,
    thumbInfoItems = 236,
    captionFileName = 240,
    captionShootingDate = 241,
    captionFormat = 242,
    sortByName = 250,
    sortByShootingDate = 251,
    sortByUpdatedDate = 252,
    sortByFormat = 253,
    sortCustom = 254,
    sortAscending = 260,
    sortDescending = 261,
    sortNotUseCustom = 262,
    showHideToolbar = 292,
    customizeToolbar = 293,
    refresh = 297,
    goMenu = 300,
    colorMarkFilterAll = 1610,
    colorMarkFilterMark1 = 1611,
    colorMarkFilterMark2 = 1612,
    colorMarkFilterMark3 = 1613,
    colorMarkFilterNoMark = 1614,
    uploadFlaggedFilesOnly = 16000,

    // Search and navigation
    search = 30,
    similarSearch = 31,
    searchWithOptions = 32,
    selectFirstDevice = 320,
    // The guide's import buttons and File > Import from Folder (the folder function's trigger tag).
    importFromFolderButton = 2237,
    newFolder = 804,
    addShortcut = 805,
    goBack = 2202,
    goForward = 2203,

    // File commands
    playLinkedSound = 40,
    recordLinkedSound = 41,
    deleteLinkedSound = 42,
    linkRetry = 60,
    rename = 61,
    renameAll = 62,
    deleteFiles = 63,
    pageSetup = 70,
    rotateClockwise = 120,
    rotateCounterClockwise = 121,
    rotate180 = 122,
    edit = 130,
    openWithExternalApp = 131,
    changeShootingDate = 140,
    changeAllShootingDates = 141,
    keywordAdd = 150,
    keywordDelete = 151,
    setDesktopPicture = 346,
    editIPTC = 810,
    editComment = 822,
    onlinePrint = 2210,
    revealOriginal = 2211,
    revealShownFile = 2212,
    exportFileAs = 2213,
    saveFileAs = 2216,
    resetEditing = 2218,
    exportTimeLapseMovie = 2269,

    // Organising
    colorMark1 = 700,
    colorMark2 = 701,
    colorMark3 = 702,
    removeColorMark = 703,
    createGroup = 801,
    editAlbum = 802,
    addImageToAlbum = 803,
    addSelectionA = 823,
    addSelectionB = 824,
    toggleFavoriteFlag = 2227,
    turnOffUploadFlag = 2228,
    setIndividualImage = 2229,
    combineIndividual = 2232,

    // Function switching and launchers
    backToPreviousFunction = 310,
    browseFunction = 311,
    importTagID2 = 321,
    nothing322 = 322,
    importTagID32 = 323,
    importTagID33 = 324,
    print4 = 330,
    print5 = 331,
    print7 = 332,
    print6 = 333,
    print9 = 334,
    print8 = 335,
    panorama = 340,
    function15 = 341,
    function11 = 342,
    slideshow = 343,
    function19 = 344,
    function21 = 345,
    lightBox = 347,
    cameraControl = 348,
    discJacketPrint = 349,
    discAlbum = 350,
    videoDisc = 351,
    function26 = 355,
    cameraTemplates = 356,
    slideshowFullScreen = 357,
    mail360 = 360,
    rawDevelop = 370,
    backupMenu = 371,
    formatConversion = 372,
    backup = 373,
    artEffect = 380,
    effect3D = 390,
    batchProcess = 820,
    backgroundProcessing = 821,
    pluginSystemButton = 830,
    mail = 840,
    videoUpload = 2100,
    shareFacebook = 2101,
    shareFlickr = 2102,
    sharePhotoStorage = 2103,
    function39 = 2200,
    shareCommunity = 2207,
    map = 2214,

    // Application, downloads and web pages
    getAlbum = 50,
    oldDatabase = 53,
    downloadUpdater = 410,
    downloadTemplate = 411,
    downloadFirmware = 420,
    downloadCameraTemplate = 421,
    preferences = 1000,
    preferences2243 = 2243,
    photoStorageHomePage = 2204,
    facebookHomePage = 2205,
    flickrHomePage = 2206,
    communityHomePage = 2208,
    gpsUtility = 2215,
    openTrademarks = 2266,
    openThirdPartySoftwares = 2267,
    openPatents = 2268,
    rawAsMainFile = 2251,
    jpegAsMainFile = 2252,
    exportJobProgressWindow = 2270,
    command2271 = 2271,
    manualCacheClear = 2272,
    command2273 = 2273,

    // Reached by action only (numbered above every tag)
    firstActionOnly = 0x100000,
    thumbSizeChange = firstActionOnly,
    thumbSort,
    slideshowAction,
    browsChangeMode,
    thumbAdd,
    thumbAllAdd,
    statusBarAnimationStart,
    statusBarAnimationStop,
    statusBarDoubleClicked,
    refreshWithDelay,
    treeButton,
    addRemoveSelectionA,
    addRemoveSelectionB,
    toolbarContextMenu,
    thumbSizeDecrement,
    thumbSizeIncrement,
    fileDelete,
    openFileDestination,
    undo,
    cut,
    copy,
    paste,
    selectAll,
    // Actions whose work is built with later parts of the window.
    moveSelectedFiles,
    openThumbnailGroup,
    closeThumbnailGroup,
    openAllThumbnailGroups,
    closeAllThumbnailGroups,
    selectGroupMemberThumbs,
    toggleCreateRawJpegGroup,
    setAlbumMainImage,
    importFromFolder,
    splitAlbum,
    openAllSectionHeaders,
    closeAllSectionHeaders,
};

// The action that carries a command in its sender's tag.
inline constexpr std::string_view ZRBrowsCommandAction = "doPluginToolButton:";

// The tag of a command (0 for a command reached by action only).
constexpr ZRBrowseCommandTag tagOf(ZRBrowsCommand c) {
    return c < ZRBrowsCommand::firstActionOnly ? ZRBrowseCommandTag(c) : 0;
}

// One row of the window's command table.
struct ZRBrowsCommandRow {
    ZRBrowsCommand command;
    ZRBrowseCommandTag tag;  // 0: reached by its action only
    std::string_view action; // empty: reached by its tag only
    // Carries the command out with the row's tag; false hands it on (a tag to the current
    // function, an action along the responder chain). nullptr: built later, does nothing.
    bool (*run)(ZRBrowsWindowController& window, pf::Object* sender, ZRBrowseCommandTag tag);
    // Enabled state of an item (setting its check mark or title on the way); nullopt lets the
    // current function decide. nullptr: an item of this action is validated by its tag.
    std::optional<bool> (*isEnabled)(ZRBrowsWindowController& window, pf::MenuItem& item, ZRBrowseCommandTag tag);
};
