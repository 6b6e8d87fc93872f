// The preferences window: the page list, the nine pages and their controls.
#include "libraries/optiondialog/ZROptionDlgController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Formatter.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "sdk/shellparts/ZRHelpDataSource.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRIconedCell.h"
#include "sdk/ui/ZRLinkView.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cmath>

namespace {

// buildWindow adds these up: 16 + 230 + 16 + 600 + 16 makes the window 878 wide, and 56 + 460 + 16
// makes it 532 high. Rows, tables and columns are placed from the same numbers.
constexpr double kPageW = 600, kPageH = 460, kListW = 230, kMargin = 16;
// Height of one row. rowY counts down from the top while y grows upward: row 0 lies at 460 - 16 -
// 22 = 422 and row 1 at 396. Fractions leave a gap above a heading, so row 2.4 lies at 359.6,
// rounded to 360.
constexpr double kRow = 26;

using ViewRef = std::shared_ptr<pf::View>;

// The text given here is an identifier. awakeFromNib replaces it with the localised text, so a new
// label needs an entry in the string table, not a literal title.
std::shared_ptr<pf::TextField> label(pf::View& page, const pf::Rect& r, const std::string& id, bool bold = false) {
    auto l = pf::TextField::labelWithString(id);
    l->setFrame(r);
    if (bold) l->setFont(pf::Font::boldSystemFontOfSize(0));
    page.addSubview(l);
    return l;
}

// From x = 20 the usual width ends at 540, inside the 600 of a page. Two-column rows pass a
// smaller width, and fitLabels widens the box if its localised title needs more.
std::shared_ptr<pf::Button> check(pf::View& page, double x, double y, const std::string& id, double w = 520) {
    auto b = std::make_shared<pf::Button>(pf::Rect(x, y, w, 22), pf::ButtonType::Switch);
    b->setTitle(id);
    page.addSubview(b);
    return b;
}

std::shared_ptr<pf::Button> push(pf::View& page, const pf::Rect& r, const std::string& id) {
    auto b = std::make_shared<pf::Button>(r, pf::ButtonType::MomentaryPushIn);
    b->setTitle(id);
    page.addSubview(b);
    return b;
}

std::shared_ptr<pf::TextField> field(pf::View& page, const pf::Rect& r) {
    auto f = std::make_shared<pf::TextField>(r);
    page.addSubview(f);
    return f;
}

// A column of radio buttons with the given titles and tags.
std::shared_ptr<pf::Matrix> radios(pf::View& page, double x, double top, double w,
                                   const std::vector<std::pair<std::string, long>>& items) {
    // The number of rows follows the list, so the caller only has to leave enough rows free below
    // the top.
    const long n = long(items.size());
    // Each cell one row high, the first on the row whose label top is given.
    top += 2;
    // The frame starts at its lower edge, so the height is taken off the top. For two buttons at
    // row 5.4, y = 282, callers pass 304; this becomes 306, and the frame runs from 254 to 306
    // with its first cell beside the label.
    auto m = std::make_shared<pf::Matrix>(pf::Rect(x, top - n * kRow, w, n * kRow), pf::MatrixMode::Radio,
                                          pf::ButtonType::Radio, n, 1);
    // Without this the cells would no longer fill the n * kRow frame exactly and would drift away
    // from the rows beside them.
    m->setIntercellSpacing(pf::Size(0, 0));
    m->setCellSize(pf::Size(w, kRow));
    for (long i = 0; i < n; ++i) {
        m->cellAtRow_column(i, 0)->setTitle(items[std::size_t(i)].first);
        // The settings select and store buttons by tag, so the tags must keep their meaning while
        // the order may change.
        m->cellAtRow_column(i, 0)->setTag(items[std::size_t(i)].second);
    }
    page.addSubview(m);
    return m;
}

std::shared_ptr<pf::PopUpButton> popup(pf::View& page, const pf::Rect& r,
                                       const std::vector<std::pair<std::string, long>>& items) {
    auto p = std::make_shared<pf::PopUpButton>(r);
    for (const auto& [title, tag] : items) {
        p->addItemWithTitle(title);
        p->lastItem()->setTag(tag);
    }
    // An empty list is allowed: several pop-ups are created bare and get their items later, and
    // there is then nothing to select.
    if (p->numberOfItems() > 0) p->selectItemAtIndex(0);
    page.addSubview(p);
    return p;
}

// A list cell whose text reads on the list's background in either skin design,
// chosen as it is drawn (the design may change while the dialog is open).
class ListCell : public ZRIconedCell {
public:
    void drawWithFrame_inView(const pf::Rect& frame, pf::View& view) override {
        const pf::Color preferred = ZRSkin::currentTextColor().value_or(pf::Color::controlTextColor());
        setOwnTextColor(ZRSkin::readableTextColor(preferred, pf::Color::textBackgroundColor()));
        ZRIconedCell::drawWithFrame_inView(frame, view);
    }
};

std::shared_ptr<ZRIconedCell> listCell() { return std::make_shared<ListCell>(); }

// Text of several lines, not editable.
std::shared_ptr<pf::TextView> note(pf::View& page, const pf::Rect& r, const std::string& text) {
    // The background is not drawn, so the page shows through and the text looks like a label that
    // can wrap.
    auto t = std::make_shared<pf::TextView>(r);
    t->setEditable(false);
    t->setSelectable(false);
    t->setDrawsBackground(false);
    t->setString(text);
    page.addSubview(t);
    return t;
}

// Pages share one size and start at the origin, so they can replace one another in optionArea
// without being resized.
ViewRef newPage() { return std::make_shared<pf::View>(pf::Rect(0, 0, kPageW, kPageH)); }

// y of the n-th row from the top of a page.
double rowY(double n) { return std::round(kPageH - kMargin - 22 - n * kRow); }

std::shared_ptr<pf::Stepper> stepper(pf::View& page, double x, double y) {
    auto s = std::make_shared<pf::Stepper>(pf::Rect(x, y, 19, 24));
    // Stops at its limits instead of jumping from the highest value to the lowest.
    s->setValueWraps(false);
    page.addSubview(s);
    return s;
}

// A table of one check column and one text column in a scroll view.
std::shared_ptr<pf::TableView> formatTable(pf::View& page, const pf::Rect& r, int tag, ZROptionDlgController* owner) {
    auto scroll = std::make_shared<pf::ScrollView>(r);
    scroll->setHasVerticalScroller(true);
    scroll->setBorderType(1);
    auto table = std::make_shared<pf::TableView>(pf::Rect(0, 0, r.width(), r.height()));
    // The controller serves three of these tables, and its member for this one is assigned only
    // when this function returns. The tag tells them apart even before that.
    table->setTag(tag);
    auto checkColumn = std::make_shared<pf::TableColumn>("check");
    checkColumn->setWidth(28);
    checkColumn->setDataCell(std::make_shared<pf::ButtonCell>(pf::ButtonCell::Kind::CheckBox));
    auto typeColumn = std::make_shared<pf::TableColumn>("type");
    // The check column takes 28, which leaves 20 of the width free beside the text.
    typeColumn->setWidth(r.width() - 48);
    typeColumn->setEditable(false);
    typeColumn->setDataCell(listCell());
    table->addTableColumn(checkColumn);
    table->addTableColumn(typeColumn);
    table->setRowHeight(20);
    table->setAllowsEmptySelection(true);
    scroll->setDocumentView(table);
    page.addSubview(scroll);
    // Set once the columns are in place, so a question to the controller finds a complete table.
    // The owner must outlive the table's use.
    table->setDelegate(owner);
    table->setDataSource(owner);
    return table;
}

} // namespace

// The index is the page number, and the order must match pages_ in buildWindow and the topics in
// pageHelpTopic. A number outside the range gives null.
const char* ZROptionDlgController::pageTitleID(int page) {
    static const char* ids[kNumberOfPages] = {"IDGZ_ZR5_BASIC",      "IDGZ_KV2_STARTUP",      "IDGZ_KV2_DISPLAY",
                                              "IDGZ_FORMAT",         "IDGZ_SLIDESHOW_2",      "IDGZ_KV2_MARK",
                                              "IDGZ_KV2_ADVANCE_SETTING", "IDGZ_ZR5_EXTERNAL_APP",
                                              "IDGZ_KV2_COLOR_MANAGEMENT"};
    return page >= 0 && page < kNumberOfPages ? ids[page] : nullptr;
}

// Null tells changeOptionViewWithTag that there is no such page, so a page added without a topic
// here could not be shown.
const char* ZROptionDlgController::pageHelpTopic(int page) {
    static const char* ids[kNumberOfPages] = {"IDH_OPTION_GENERAL",   "IDH_OPTION_STARTUP",   "IDH_OPTION_DISPLAY",
                                              "IDH_OPTION_FORMAT",    "IDH_OPTION_SLIDESHOW", "IDH_OPTION_COLORMARK",
                                              "IDH_OPTION_ADVANCED_SETTING", "IDH_OPTION_REG_APPLI",
                                              "IDH_OPTION_COLOR_MANAGEMENT"};
    return page >= 0 && page < kNumberOfPages ? ids[page] : nullptr;
}

// Creates the frame, the list and the buttons, then the pages, but shows no page yet. Titles are
// still identifiers and values are unset until awakeFromNib and getDataFromUserDefaults have run.
void ZROptionDlgController::buildWindow() {
    const double width = kMargin + kListW + kMargin + kPageW + kMargin;
    const double height = 56 + kPageH + kMargin;
    window_ = std::make_shared<pf::Window>(pf::Rect(0, 0, width, height), pf::TitledWindowMask | pf::ClosableWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle("IDGZ_OPTION_TITLE");
    auto& content = *window_->contentView();

    // The lower 56 are kept for the buttons, which reach from 14 to 44.
    auto listScroll = std::make_shared<pf::ScrollView>(pf::Rect(kMargin, 56, kListW, kPageH));
    listScroll->setBorderType(1);
    optionTable = std::make_shared<pf::TableView>(pf::Rect(0, 0, kListW, kPageH));
    auto column = std::make_shared<pf::TableColumn>("options");
    column->setWidth(kListW - 4);
    column->setEditable(false);
    column->setDataCell(listCell());
    optionTable->addTableColumn(column);
    optionTable->setRowHeight(24);
    // One row stays selected, so the list always points to a page.
    optionTable->setAllowsEmptySelection(false);
    listScroll->setDocumentView(optionTable);
    content.addSubview(listScroll);

    // Holds one page at a time. It starts at 2 * 16 + 230 = 262, just right of the list, and stays
    // empty until changeOptionViewWithTag puts a page in.
    optionArea = std::make_shared<pf::View>(pf::Rect(kMargin * 2 + kListW, 56, kPageW, kPageH));
    content.addSubview(optionArea);

    helpButton = push(content, pf::Rect(kMargin, 14, 30, 30), "?");
    resetButton = push(content, pf::Rect(kMargin + 40, 14, 200, 30), "IDGZ_OPTION_RESET");
    cancelButton = push(content, pf::Rect(width - kMargin - 230, 14, 110, 30), "IDGZ_CANCEL");
    okButton = push(content, pf::Rect(width - kMargin - 110, 14, 110, 30), "IDGZ_OK");
    // Escape and Return press Cancel and OK.
    cancelButton->setKeyEquivalent("\x1b");
    okButton->setKeyEquivalent("\r");
    // These handlers capture the controller, so it must not go away while the window can still
    // send events; its destructor closes the window.
    okButton->setHandler([this](pf::Control& c) { doOK(&c); });
    cancelButton->setHandler([this](pf::Control& c) { doCancel(&c); });
    resetButton->setHandler([this](pf::Control& c) { doResetSettings(&c); });
    helpButton->setHandler([this](pf::Control&) {
        auto help = ZRHelpDataSource::helpDataSource();
        // helpTopic_ is read at the click, so the help follows the page shown last. A missing help
        // source and a failed opening end in the same alert.
        if (!help || !help->openHelpWithAnchor(helpTopic_).ok()) {
            ZRAlertDialogController alert;
            alert.setFromWindow(window_.get());
            alert.doAlert("IDGM_HELPFILE_NOT_FOUND_UPDATE_SOFTWARE");
        }
    });

    // The position is the page number, used for the list row, the stored page and the title and
    // topic tables. A page inserted in the middle would shift the stored numbers.
    pages_ = {buildGeneralView(),  buildStartupView(),  buildDisplayView(),
              buildFormatView(),   buildSlideshowView(), buildColorMarkView(),
              buildAdvancedView(), buildRegistAppView(), buildColorManagementView()};
    // Named handles to the same views that pages_ holds, so the numbers here must follow the order
    // above.
    generalView = pages_[0];
    startupView = pages_[1];
    displayView = pages_[2];
    formatView = pages_[3];
    slideshowView = pages_[4];
    colorMarkView = pages_[5];
    advancedView = pages_[6];
    registAppView = pages_[7];
    colorManagementView = pages_[8];
    // Connected last, when the pages already exist, so a selection reported by the list can be
    // answered with a view.
    optionTable->setDelegate(this);
    optionTable->setDataSource(this);
}

ViewRef ZROptionDlgController::buildGeneralView() {
    auto v = newPage();
    auto& p = *v;
    label(p, pf::Rect(0, rowY(0), 560, 20), "IDGZ_OPTION_IMPORT_DESTINATION", true);
    imageTransferDstPathField = field(p, pf::Rect(20, rowY(1), 430, 24));
    imageTransferDstPathButton = push(p, pf::Rect(460, rowY(1) - 2, 120, 26), "IDGZ_OPTION_CHOOSE");
    imageTransferDstPathButton->setHandler([this](pf::Control& c) { chooseImageTransferDstPath(&c); });

    label(p, pf::Rect(0, rowY(2.4), 560, 20), "IDGZ_OPTION_GROUPING", true);
    dontCreateGroupCheck = check(p, 20, rowY(3.4), "IDGZ_OPTION_GROUP_SEQUENCE");
    createRawJpegGroupCheck = check(p, 20, rowY(4.4), "IDGZ_OPTION_GROUP_RAW_JPEG");
    createRawJpegGroupCheck->setHandler([this](pf::Control& c) { changeCreateRawJpegGroups(&c); });
    label(p, pf::Rect(40, rowY(5.4), 200, 20), "IDGZ_OPTION_RAW_JPEG_MAIN");
    // Tag 1 stands for JPEG as the main format: storing compares the tag with 1, and loading turns
    // the boolean back into 0 or 1.
    rawJpegMainFormatMatrix = radios(p, 250, rowY(5.4) + 22, 300, {{"IDGZ_OPTION_MAIN_RAW", 0}, {"IDGZ_OPTION_MAIN_JPEG", 1}});

    label(p, pf::Rect(0, rowY(7.8), 560, 20), "IDGZ_OPTION_LIBRARY", true);
    useFaceDetectionCheck = check(p, 20, rowY(8.8), "IDGZ_OPTION_FACE_DETECTION");
    useFaceDetectionCheck->setHandler([this](pf::Control& c) { toggleManagePerson(&c); });
    autoSelectDeviceCheck = check(p, 20, rowY(9.8), "IDGZ_OPTION_AUTO_SELECT_DEVICE");
    label(p, pf::Rect(0, rowY(11.2), 560, 20), "IDGZ_OPTION_DEFAULT_IPTC", true);
    editIPTCInfoButton = push(p, pf::Rect(20, rowY(12.2) - 2, 240, 26), "IDGZ_OPTION_EDIT_IPTC");
    editIPTCInfoButton->setHandler([this](pf::Control& c) { doEditDefaultIPTCInfo(&c); });
    return v;
}

ViewRef ZROptionDlgController::buildStartupView() {
    auto v = newPage();
    auto& p = *v;
    label(p, pf::Rect(0, rowY(0), 560, 20), "IDGZ_OPTION_AT_STARTUP", true);
    displayQuickGuideCheck = check(p, 20, rowY(1), "IDGZ_OPTION_QUICK_GUIDE");
    label(p, pf::Rect(0, rowY(2.4), 560, 20), "IDGZ_OPTION_UPDATES", true);
    autoUpdateCheck = check(p, 20, rowY(3.4), "IDGZ_OPTION_AUTO_UPDATE");
    label(p, pf::Rect(40, rowY(4.4), 120, 20), "IDGZ_OPTION_UPDATE_INTERVAL");
    // Stored by position, not by tag, so the order of these items is part of the saved setting.
    // Reset takes item 1, every week.
    autoUpdateIntervalPopup = popup(p, pf::Rect(170, rowY(4.4) - 2, 200, 26),
                                    {{"IDGZ_OPTION_EVERY_DAY", 0}, {"IDGZ_OPTION_EVERY_WEEK", 1}, {"IDGZ_OPTION_EVERY_30_DAYS", 2}});
    label(p, pf::Rect(0, rowY(5.8), 560, 20), "IDGZ_OPTION_USAGE_INFO", true);
    sendInfoCheck = check(p, 20, rowY(6.8), "IDGZ_OPTION_SEND_USAGE");
    // Left empty until awakeFromNib joins two localised texts with a line break. It reaches from
    // 152 to 236, between the check box at 245 and the link, which ends at 146.
    sendInfoMessage2 = note(p, pf::Rect(40, rowY(10.4), 540, 84), "");
    privacyLinkView = std::make_shared<ZRLinkView>(pf::Rect(40, rowY(11.4), 400, 20));
    p.addSubview(privacyLinkView);
    return v;
}

ViewRef ZROptionDlgController::buildDisplayView() {
    auto v = newPage();
    auto& p = *v;
    label(p, pf::Rect(0, rowY(0), 560, 20), "IDGZ_OPTION_THUMB_ITEMS", true);
    // The first column ends at 20 + 250 = 270 and the second starts at 280, so the boxes do not
    // overlap as long as their titles fit.
    displaySubfolderInThumbCheck = check(p, 20, rowY(1), "IDGZ_OPTION_SHOW_SUBFOLDERS", 250);
    displayFilenameInThumbCheck = check(p, 20, rowY(2), "IDGZ_OPTION_SHOW_FILE_NAME", 250);
    displayDateInThumbCheck = check(p, 20, rowY(3), "IDGZ_OPTION_SHOW_DATE", 250);
    displayFileTypeIconInThumbCheck = check(p, 20, rowY(4), "IDGZ_OPTION_SHOW_TYPE_ICON", 250);
    displayLinksoundIconInThumbCheck = check(p, 280, rowY(1), "IDGZ_OPTION_SHOW_SOUND_ICON", 300);
    displayShowToolTipInThumbCheck = check(p, 280, rowY(2), "IDGZ_OPTION_SHOW_TOOL_TIPS", 300);
    displayColorMarkAndRotateCheck = check(p, 280, rowY(3), "IDGZ_OPTION_SHOW_MARK_ROTATE", 300);
    displayAddFrameCheck = check(p, 280, rowY(4), "IDGZ_OPTION_SHOW_FRAME", 300);
    thumbShowFavoriteAndRotateCheck = check(p, 20, rowY(5), "IDGZ_OPTION_SHOW_FAVORITE_ROTATE");
    label(p, pf::Rect(20, rowY(6.1), 215, 20), "IDGZ_OPTION_THUMB_BACK_COLOR");
    thumbBackColorPop = popup(p, pf::Rect(240, rowY(6.1) - 2, 200, 26), {});
    // Eleven steps: item 0 is white, items 1 to 9 are "10 %" to "90 %", and item 10 is black. The
    // index is what gets stored, and the fallback index 8 reads "80 %".
    for (long i = 0; i < 11; ++i) {
        thumbBackColorPop->addItemWithTitle(i == 0 ? "IDGZ_OPTION_COLOR_WHITE" : i == 10 ? "IDGZ_OPTION_COLOR_BLACK"
                                                                                       : std::to_string(i * 10) + " %");
        thumbBackColorPop->lastItem()->setTag(i);
    }

    label(p, pf::Rect(0, rowY(7.5), 560, 20), "IDGZ_OPTION_WINDOW", true);
    displayMapInPropertyCheck = check(p, 20, rowY(8.5), "IDGZ_OPTION_MAP_IN_PROPERTY", 250);
    visibleStatusBarCheck = check(p, 20, rowY(9.5), "IDGZ_OPTION_STATUS_BAR", 250);
    visibleColorMarksInControlAreaCheck = check(p, 280, rowY(8.5), "IDGZ_OPTION_MARKS_IN_CONTROL_AREA", 300);
    supportRetinaDisplayCheck = check(p, 280, rowY(9.5), "IDGZ_OPTION_HIGH_DPI", 300);
    cropMultiAspectCheck = check(p, 20, rowY(10.5), "IDGZ_OPTION_CROP_MULTI_ASPECT", 560);
    // Shares its row with the check box above; both end at y = 171. It starts at 44, clear of the
    // box once awakeFromNib has cut that to 24 wide, and is hidden when the title fits on one
    // line.
    cropMultiAspectField = note(p, pf::Rect(44, rowY(10.5) - 14, 540, 36), "");
    label(p, pf::Rect(20, rowY(12.8), 215, 20), "IDGZ_OPTION_SKIN_DESIGN");
    // Tag 1 is stored as "tsb2" and tag 0 as "tsb". The handler acts at once, before OK, which is
    // why Cancel has to be able to put the old skin back.
    skinDesignPopup = popup(p, pf::Rect(240, rowY(12.8) - 2, 200, 26), {{"IDGZ_OPTION_DESIGN_LIGHT", 0}, {"IDGZ_OPTION_DESIGN_DARK", 1}});
    skinDesignPopup->setHandler([this](pf::Control& c) { chooseSkinDesign(&c); });
    label(p, pf::Rect(20, rowY(14), 215, 20), "IDGZ_OPTION_DISPLAY_MODE");
    // Tag 1, the pro mode, also decides whether a reset switches the extra full-screen palette on.
    modePopup = popup(p, pf::Rect(240, rowY(14) - 2, 200, 26), {{"IDGZ_OPTION_MODE_SIMPLE", 0}, {"IDGZ_OPTION_MODE_PRO", 1}});
    modePopup->setHandler([this](pf::Control& c) { changeMode(&c); });
    return v;
}

ViewRef ZROptionDlgController::buildFormatView() {
    auto v = newPage();
    auto& p = *v;
    label(p, pf::Rect(0, rowY(0), 560, 20), "IDGZ_OPTION_FORMATS_SHOWN", true);
    // Three columns with two gaps of 10 fill the page: (600 - 20) / 3 is about 193.3. The headings
    // sit at 422 - 28 = 394, and the tables below them are 384 high.
    const double top = rowY(0) - 28, h = top - 10, w = (kPageW - 20) / 3;
    label(p, pf::Rect(0, top, w, 20), "IDGZ_OPTION_IMAGE_FORMATS");
    label(p, pf::Rect(w + 10, top, w, 20), "IDGZ_OPTION_MOVIE_FORMATS");
    label(p, pf::Rect(2 * w + 20, top, w, 20), "IDGZ_OPTION_SOUND_FORMATS");
    // The tags 1, 2 and 3 are how the controller knows which list a table callback is about, so
    // they must stay distinct.
    imageFormatTable = formatTable(p, pf::Rect(0, 0, w, h), 1, this);
    movieFormatTable = formatTable(p, pf::Rect(w + 10, 0, w, h), 2, this);
    soundFormatTable = formatTable(p, pf::Rect(2 * w + 20, 0, w, h), 3, this);
    return v;
}

ViewRef ZROptionDlgController::buildSlideshowView() {
    auto v = newPage();
    auto& p = *v;
    label(p, pf::Rect(0, rowY(0), 560, 20), "IDGZ_OPTION_SLIDESHOW", true);
    autoPlayCheck = check(p, 20, rowY(1), "IDGZ_OPTION_AUTO_PLAY");
    autoHidePalletCheck = check(p, 20, rowY(2), "IDGZ_OPTION_AUTO_HIDE_PALETTE");
    useSlideEffectCheck = check(p, 20, rowY(3), "IDGZ_OPTION_SLIDE_EFFECT");
    showImageInfoCheck = check(p, 20, rowY(4), "IDGZ_OPTION_SHOW_IMAGE_INFO");
    playMovieCheck = check(p, 20, rowY(5), "IDGZ_OPTION_PLAY_MOVIES");
    slideshowUseAspectInfoCheck = check(p, 20, rowY(6), "IDGZ_OPTION_USE_ASPECT_INFO");
    label(p, pf::Rect(0, rowY(7.4), 560, 20), "IDGZ_OPTION_MUSIC", true);
    playBGMCheck = check(p, 20, rowY(8.4), "IDGZ_OPTION_PLAY_BGM");
    bgmPathField = field(p, pf::Rect(40, rowY(9.4), 410, 24));
    bgmPathButton = push(p, pf::Rect(460, rowY(9.4) - 2, 120, 26), "IDGZ_OPTION_CHOOSE");
    // The choose buttons for the applications, the profiles and the music share doChoose, and the
    // tag says which one was pressed. Each needs its own number, here 6.
    bgmPathButton->setTag(6);
    bgmPathButton->setHandler([this](pf::Control& c) { doChoose(&c); });
    return v;
}

ViewRef ZROptionDlgController::buildColorMarkView() {
    auto v = newPage();
    auto& p = *v;
    label(p, pf::Rect(0, rowY(0), 560, 20), "IDGZ_OPTION_COLOR_MARKS", true);
    // The addresses of the members, so that the loop can fill each of the three pairs. With a step
    // of 1.4 rows the marks lie at rows 1.2, 2.6 and 4, that is y = 391, 354 and 318.
    std::shared_ptr<pf::PopUpButton>* pops[] = {&colorMark1Pop, &colorMark2Pop, &colorMark3Pop};
    std::shared_ptr<pf::TextField>* names[] = {&colorMark1NameField, &colorMark2NameField, &colorMark3NameField};
    for (int i = 0; i < 3; ++i) {
        const double y = rowY(1.2 + i * 1.4);
        label(p, pf::Rect(20, y, 40, 20), std::to_string(i + 1));
        *pops[i] = popup(p, pf::Rect(70, y - 2, 130, 26), {});
        *names[i] = field(p, pf::Rect(214, y - 1, 300, 24));
    }
    deleteAllMarksButton = push(p, pf::Rect(20, rowY(6) - 2, 300, 26), "IDGZ_OPTION_DELETE_ALL_MARKS");
    deleteAllMarksButton->setHandler([this](pf::Control& c) { doDeleteAllMarks(&c); });
    return v;
}

ViewRef ZROptionDlgController::buildAdvancedView() {
    auto v = newPage();
    auto& p = *v;
    label(p, pf::Rect(0, rowY(0), 560, 20), "IDGZ_OPTION_CATALOGUE_FOLDER", true);
    // Shows the folder but takes no typing, so a new catalogue folder arrives through the button
    // or a reset.
    dbLocationField = field(p, pf::Rect(20, rowY(1), 430, 24));
    dbLocationField->setEditable(false);
    dbLocationButton = push(p, pf::Rect(460, rowY(1) - 2, 120, 26), "IDGZ_OPTION_CHOOSE");
    dbLocationButton->setHandler([this](pf::Control& c) { selectDBLocation(&c); });

    label(p, pf::Rect(0, rowY(2.4), 560, 20), "IDGZ_OPTION_VIEWING", true);
    displayRetainDispMagCheck = check(p, 20, rowY(3.4), "IDGZ_OPTION_RETAIN_MAGNIFICATION");
    label(p, pf::Rect(20, rowY(4.4), 200, 20), "IDGZ_OPTION_RAW_PREVIEW");
    // The tags are the stored quality. Tag 1, the fast preview, is also what loading falls back to
    // and what a reset selects.
    rawPreviewQualityRadioBox = radios(p, 230, rowY(4.4) + 22, 350, {{"IDGZ_OPTION_RAW_PREVIEW_FULL", 0}, {"IDGZ_OPTION_RAW_PREVIEW_FAST", 1}});
    rawPreviewQualityRadioBox->setHandler([this](pf::Control& c) { doSelectRawPreviewQuality(&c); });

    label(p, pf::Rect(20, rowY(6.6), 260, 20), "IDGZ_OPTION_HIGHLIGHT_WARNING");
    // Only placed here. awakeFromNib joins each of these fields to its stepper and sets the range,
    // so the numbers are not limited before that.
    highlightWarningZoneTextField = field(p, pf::Rect(290, rowY(6.6) - 2, 60, 24));
    highlightWarningZoneStepper = stepper(p, 352, rowY(6.6) - 2);
    label(p, pf::Rect(20, rowY(7.7), 260, 20), "IDGZ_OPTION_SHADOW_WARNING");
    shadowWarningZoneTextField = field(p, pf::Rect(290, rowY(7.7) - 2, 60, 24));
    shadowWarningZoneStepper = stepper(p, 352, rowY(7.7) - 2);

    label(p, pf::Rect(0, rowY(9.1), 560, 20), "IDGZ_OPTION_FULL_SCREEN", true);
    // Groups the full-screen controls in a view of their own, three rows high, from 102 to 180,
    // under the heading at 185.
    fullScreenView = std::make_shared<pf::View>(pf::Rect(0, rowY(12.3), kPageW, 3 * kRow));
    auto& fs = *fullScreenView;
    // Positions are now relative to fullScreenView: 2 * kRow is its top row and kRow the one
    // below.
    multiMonitorCheck = check(fs, 20, 2 * kRow, "IDGZ_OPTION_SECOND_MONITOR", 260);
    multiMonitorTextField = field(fs, pf::Rect(290, 2 * kRow - 2, 60, 24));
    multiMonitorStepper = stepper(fs, 352, 2 * kRow - 2);
    displayFullScreenExtraPaletteCheck = check(fs, 20, kRow, "IDGZ_OPTION_EXTRA_PALETTE");
    // Being part of the page, its check boxes are still reached when awakeFromNib localises the
    // pages and when fitLabels walks through them.
    p.addSubview(fullScreenView);
    return v;
}

ViewRef ZROptionDlgController::buildRegistAppView() {
    auto v = newPage();
    auto& p = *v;
    label(p, pf::Rect(0, rowY(0), 560, 20), "IDGZ_KV2_EDIT_IMAGE_WITH", true);
    // Tag 0 means no external editor. The indented matrix below then picks which editor is meant,
    // so the two choices are stored under separate keys.
    useExtImageAppMatrix = radios(p, 20, rowY(1) + 22, 540, {{"IDGZ_OPTION_NO_PHOTO_EDITOR", 0}, {"IDGZ_OPTION_USE_PHOTO_EDITOR", 1}});
    useExtImageAppMatrix->setHandler([this](pf::Control& c) { doRegExeSwitch(&c); });
    // The two cells fall on rows 3 and 4, so the first stands beside the editor pop-up and the
    // second beside the path field. Moving one of them means moving its partner.
    usePhotoshopMatrix = radios(p, 40, rowY(3) + 22, 170, {{"IDGZ_OPTION_INSTALLED_EDITOR", 0}, {"IDGZ_OPTION_OTHER_APP", 1}});
    usePhotoshopMatrix->setHandler([this](pf::Control& c) { doPhotoshopSwitch(&c); });
    // Created empty and filled later. Its items must carry the application path as their
    // represented object, because loading compares that with the stored path.
    photoshopPop = popup(p, pf::Rect(220, rowY(3) - 2, 220, 26), {});
    refreshPhotoshopButton = push(p, pf::Rect(450, rowY(3) - 2, 140, 26), "IDGZ_OPTION_REFRESH");
    refreshPhotoshopButton->setHandler([this](pf::Control& c) { doRefreshPhotoshopButton(&c); });
    exeditImgPath = field(p, pf::Rect(220, rowY(4), 230, 24));
    exeditImgButton = push(p, pf::Rect(460, rowY(4) - 2, 120, 26), "IDGZ_OPTION_CHOOSE");
    exeditImgButton->setTag(2);
    exeditImgButton->setHandler([this](pf::Control& c) { doChoose(&c); });
    transfer16bitCheck = check(p, 40, rowY(5.2), "IDGZ_OPTION_TRANSFER_16BIT");
    exEditUseAspectInfoCheck = check(p, 40, rowY(6.2), "IDGZ_OPTION_USE_ASPECT_INFO");

    label(p, pf::Rect(0, rowY(7.8), 560, 20), "IDGZ_KV2_EDIT_MOVIES_WITH", true);
    // Works like the image choice but has no list of installed editors, so its path field is the
    // only source for the stored application.
    useExtMovieAppMatrix = radios(p, 20, rowY(8.8) + 22, 540, {{"IDGZ_OPTION_NO_MOVIE_EDITOR", 0}, {"IDGZ_OPTION_USE_MOVIE_EDITOR", 1}});
    exeditMvPath = field(p, pf::Rect(40, rowY(10.8), 410, 24));
    exeditMvButton = push(p, pf::Rect(460, rowY(10.8) - 2, 120, 26), "IDGZ_OPTION_CHOOSE");
    exeditMvButton->setTag(3);
    exeditMvButton->setHandler([this](pf::Control& c) { doChoose(&c); });
    return v;
}

ViewRef ZROptionDlgController::buildColorManagementView() {
    auto v = newPage();
    auto& p = *v;
    embedProfileWhenSaveImagesCheck = check(p, 0, rowY(0), "IDGZ_OPTION_EMBED_PROFILE");
    convertToSRGBCheck = check(p, 0, rowY(1), "IDGZ_OPTION_MAIL_SRGB");
    label(p, pf::Rect(0, rowY(2.3), 560, 20), "IDGZ_OPTION_MONITOR_PROFILE", true);
    // The tags 0, 1 and 2 are the range getDataFromUserDefaults accepts; a fourth choice would
    // also need that check widened.
    monitorProfileRadioBox = radios(p, 20, rowY(3.3) + 22, 540,
                                    {{"IDGZ_OPTION_MONITOR_NONE", 0}, {"IDGZ_OPTION_MONITOR_SYSTEM", 1}, {"IDGZ_OPTION_MONITOR_FILE", 2}});
    monitorProfileRadioBox->setHandler([this](pf::Control& c) { changeMonitorProfileOption(&c); });
    monitorProfileTextField = field(p, pf::Rect(40, rowY(6.3), 410, 24));
    monitorProfileButton = push(p, pf::Rect(460, rowY(6.3) - 2, 120, 26), "IDGZ_OPTION_CHOOSE");
    monitorProfileButton->setTag(4);
    monitorProfileButton->setHandler([this](pf::Control& c) { doChoose(&c); });

    colorManagementCheck = check(p, 0, rowY(7.6), "IDGZ_OPTION_PRINT_COLOR_MANAGEMENT");
    colorManagementCheck->setHandler([this](pf::Control& c) { changeColorManagement(&c); });
    // The print choices are spread down the page with other controls between them, so each is a
    // matrix of one button. Separate matrices do not clear one another, hence the empty selection
    // allowed here and the shared handler that is told which one was clicked.
    auto group = [&](double row, const char* title, long tag) {
        auto m = radios(p, 20, rowY(row) + 22, 540, {{title, tag}});
        m->setAllowsEmptySelection(true);
        // A plain pointer, because a shared one held by the matrix's own handler would keep the
        // matrix alive for ever.
        pf::Matrix* raw = m.get();
        m->setHandler([this, raw](pf::Control&) { changePrinterProfileOption(raw); });
        return m;
    };
    // The tags 1, 2 and 0 of the three groups are what is stored as the printer choice. Only with
    // 1 are the profile controls below saved.
    printerByApplicationMatrix = group(8.6, "IDGZ_OPTION_PRINT_BY_APP", 1);
    // Tag 0 is the system's profile, but it is stored as 1 under a key that asks whether the
    // system profile is used.
    printerProfileRadioBox = radios(p, 40, rowY(9.6) + 22, 200, {{"IDGZ_OPTION_PRINTER_SYSTEM", 0}, {"IDGZ_OPTION_PRINTER_FILE", 1}});
    printerProfileRadioBox->setHandler([this](pf::Control& c) { doPrinterProfileSwitch(&c); });
    printerProfilePop = popup(p, pf::Rect(250, rowY(9.6) - 2, 200, 26), {});
    printerProfilePop->setHandler([this](pf::Control&) { doSelectPrinterProfile(); });
    printerProfileTextField = field(p, pf::Rect(250, rowY(10.6), 200, 24));
    printerProfileButton = push(p, pf::Rect(460, rowY(10.6) - 2, 120, 26), "IDGZ_OPTION_CHOOSE");
    printerProfileButton->setTag(5);
    printerProfileButton->setHandler([this](pf::Control& c) { doChoose(&c); });
    label(p, pf::Rect(40, rowY(11.7), 200, 20), "IDGZ_OPTION_MATCHING_METHOD");
    // Saved by position, so new methods belong at the end of the list.
    matchingMethodPop = popup(p, pf::Rect(250, rowY(11.7) - 2, 200, 26),
                              {{"IDGZ_OPTION_PERCEPTUAL", 0}, {"IDGZ_OPTION_RELATIVE", 1}, {"IDGZ_OPTION_SATURATION", 2},
                               {"IDGZ_OPTION_ABSOLUTE", 3}});
    printerByPrinterMatrix = group(12.8, "IDGZ_OPTION_PRINT_BY_PRINTER", 2);
    printerNoneMatrix = group(13.8, "IDGZ_OPTION_PRINT_NONE", 0);
    return v;
}

// Widens check boxes, radio buttons and labels that their localised titles overflow,
// within their page.
void ZROptionDlgController::fitLabels() {
    // Walks the view trees with its own stack, so controls inside nested views such as
    // fullScreenView are found too. It has to run after the titles are localised, since it
    // measures them.
    std::vector<pf::View*> stack;
    for (const auto& page : pages_) stack.push_back(page.get());
    while (!stack.empty()) {
        pf::View* v = stack.back();
        stack.pop_back();
        for (const auto& sub : v->subviews()) stack.push_back(sub.get());
        if (auto* b = dynamic_cast<pf::Button*>(v); b && b->buttonType() == pf::ButtonType::Switch) {
            // The text width rounded up, plus 28. A title measuring 300.2 needs 301 + 28 = 329, so
            // a box 250 wide grows and one 520 wide stays as it is.
            const double need = std::ceil(b->font().sizeOfString(b->title()).width) + 28;
            if (need > b->frame().width()) {
                pf::Rect f = b->frame();
                f.size.width = need;
                b->setFrame(f);
            }
        } else if (auto* m = dynamic_cast<pf::Matrix*>(v)) {
            // Starting from the present cell width means the matrix can grow but not shrink. The
            // longest title sets the width, because the cells share one size.
            double need = m->cellSize().width;
            for (const auto& c : m->cells()) need = std::max(need, std::ceil(c->font().sizeOfString(c->title()).width) + 28);
            if (need > m->cellSize().width) {
                pf::Rect f = m->frame();
                f.size.width = need;
                m->setFrame(f);
                // Frame and cells are widened together; the height stays one row, so the buttons
                // keep their place beside the other controls.
                m->setCellSize(pf::Size(need, m->cellSize().height));
            }
        }
    }
    // Sized to their titles.
    for (auto* b : {editIPTCInfoButton.get(), deleteAllMarksButton.get(), resetButton.get()}) {
        // Push buttons are passed over by the walk above, and the reset button is not on a page at
        // all, so these three are handled by name. They grow to the right, with their left edge
        // fixed.
        const double need = std::ceil(b->font().sizeOfString(b->title()).width) + 32;
        if (need > b->frame().width()) {
            pf::Rect f = b->frame();
            f.size.width = need;
            b->setFrame(f);
        }
    }
}
