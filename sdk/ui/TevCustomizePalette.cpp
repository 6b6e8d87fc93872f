/*
 * Lets the user choose which develop sections two palettes show, in which order and under which
 * titles. The stores hold the rows and read and write them in the user defaults. The window
 * controller edits working copies of two stores: its row controls call back into small edit
 * methods, which change the copy and rebuild rows where needed. Only a run ended with OK copies
 * the result back into the caller's stores, so a cancelled run changes nothing there.
 */
#include "sdk/ui/TevCustomizePalette.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/ui/TevPropPushButton.h"

#include <algorithm>

namespace {

// The two lists share no key. Together they are the 20 known keys, and each list is also the set
// shown by one of the two default palettes.
const std::vector<std::string> kBasic1 = {"zrExposureBias", "zrWhiteBalance", "zrPictureMode", "zrArtFilter",
                                          "zrHilightShadowControl", "zrContrast", "zrSharpness", "zrSaturation",
                                          "zrFilterEffect", "zrPictTone", "zrToneMode"};
const std::vector<std::string> kBasic2 = {"zrNoiseFilter", "zrColorSpace", "zrLevels", "zrFalseColorSuppression",
                                          "zrColorAberration", "zrDistortion", "zrDigitalShift", "zrShading",
                                          "zrResize"};

// The sections' default titles.
const std::vector<std::pair<std::string, std::string>> kTitleIDs = {
    {"zrExposureBias", "IDGZ_SECTION_zrExposureBias"},
    {"zrWhiteBalance", "IDGZ_SECTION_zrWhiteBalance"},
    {"zrPictureMode", "IDGZ_SECTION_zrPictureMode"},
    {"zrArtFilter", "IDGZ_SECTION_zrArtFilter"},
    {"zrHilightShadowControl", "IDGZ_SECTION_zrHilightShadowControl"},
    {"zrContrast", "IDGZ_SECTION_zrContrast"},
    {"zrSharpness", "IDGZ_SECTION_zrSharpness"},
    {"zrSaturation", "IDGZ_SECTION_zrSaturation"},
    {"zrFilterEffect", "IDGZ_SECTION_zrFilterEffect"},
    {"zrPictTone", "IDGZ_SECTION_zrPictTone"},
    {"zrToneMode", "IDGZ_SECTION_zrToneMode"},
    {"zrNoiseFilter", "IDGZ_SECTION_zrNoiseFilter"},
    {"zrColorSpace", "IDGZ_SECTION_zrColorSpace"},
    {"zrLevels", "IDGZ_SECTION_zrLevels"},
    {"zrFalseColorSuppression", "IDGZ_SECTION_zrFalseColorSuppression"},
    {"zrColorAberration", "IDGZ_SECTION_zrColorAberration"},
    {"zrDistortion", "IDGZ_SECTION_zrDistortion"},
    {"zrDigitalShift", "IDGZ_SECTION_zrDigitalShift"},
    {"zrShading", "IDGZ_SECTION_zrShading"},
    {"zrResize", "IDGZ_SECTION_zrResize"},
};

// A key without an entry is returned as its own title.
std::string titleIDOf(const std::string& key)
{
    for (const auto& [k, id] : kTitleIDs)
        if (k == key)
            return id;
    return key;
}

// Puts the shown keys first and the rest behind them as hidden rows, so each store holds all the
// keys: for kBasic2 that is 9 visible rows followed by 11 hidden ones. The list is recognised by
// its address, so the argument must be kBasic1 or kBasic2 itself; an equal copy would leave every
// row hidden.
TevCustomizePaletteParamInfoStore storeShowing(const std::vector<std::string>& shown)
{
    TevCustomizePaletteParamInfoStore s;
    for (const auto* list : {&kBasic1, &kBasic2})
        for (const auto& key : *list)
            if (list == &shown)
                s.mutableInfos().push_back({key, true, titleIDOf(key)});
    for (const auto* list : {&kBasic1, &kBasic2})
        for (const auto& key : *list)
            if (list != &shown)
                s.mutableInfos().push_back({key, false, titleIDOf(key)});
    return s;
}

constexpr double kRowHeight = 26;

// Rows from the top.
class RowsView : public pf::View {
public:
    using pf::View::View;
    // With y growing downwards, row i can be placed at i times the row height and row 0 is at the
    // top.
    bool isFlipped() const override { return true; }
};

} // namespace

const std::vector<std::string>& TevCustomizePaletteParamInfoStore::rawDevParamKeys()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k = kBasic1;
        k.insert(k.end(), kBasic2.begin(), kBasic2.end());
        return k;
    }();
    return keys;
}

TevCustomizePaletteParamInfoStore TevCustomizePaletteParamInfoStore::rawDevParamInfoStore1() { return storeShowing(kBasic1); }
TevCustomizePaletteParamInfoStore TevCustomizePaletteParamInfoStore::rawDevParamInfoStore2() { return storeShowing(kBasic2); }

// Replaces the rows with the stored ones and repairs them on the way: entries of the wrong shape,
// unknown keys and repeats are dropped, and keys not stored are added hidden at the end. Stored
// contrast, an unknown key and contrast again give contrast followed by the 19 other keys. If
// nothing usable as an array is stored, the present rows stay.
void TevCustomizePaletteParamInfoStore::loadFromUserDefaults(const std::string& key)
{
    const pf::Value stored = pf::UserDefaults::standardUserDefaults().objectForKey(key);
    if (!stored.isArray())
        return;
    const auto& known = rawDevParamKeys();
    std::vector<TevCustomizePaletteParamInfo> rows;
    for (const auto& v : stored.arrayValue()) {
        if (!v.isDictionary() || !v["paramKey"].isString())
            continue;
        const std::string k = v["paramKey"].stringValue();
        if (std::find(known.begin(), known.end(), k) == known.end())
            continue;
        // The first entry of a repeated key wins; a second row would let one section be both shown
        // and hidden.
        if (std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.paramKey == k; }))
            continue;
        // A row without a stored visible number counts as shown, and one without a stored title
        // keeps none, so the window picks a title for it.
        TevCustomizePaletteParamInfo row{k, v["visible"].isNumber() ? v["visible"].boolValue() : true, std::nullopt};
        if (v["title"].isString())
            row.title = v["title"].stringValue();
        rows.push_back(row);
    }
    for (const auto& k : known)
        if (std::none_of(rows.begin(), rows.end(), [&](const auto& r) { return r.paramKey == k; }))
            rows.push_back({k, false, titleIDOf(k)});
    infos_ = std::move(rows);
}

// Writes the rows in their present order, which is how the order survives. A missing title is left
// out of the dictionary, and loading then reads it back as missing.
void TevCustomizePaletteParamInfoStore::saveToUserDefaults(const std::string& key) const
{
    pf::Array rows;
    for (const auto& r : infos_) {
        pf::Dictionary d{{"paramKey", pf::Value(r.paramKey)}, {"visible", pf::Value(r.visible)}};
        if (r.title)
            d["title"] = pf::Value(*r.title);
        rows.push_back(pf::Value(std::move(d)));
    }
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(std::move(rows)), key);
}

bool TevCustomizePaletteParamInfoStore::isVisible(const std::string& paramKey) const
{
    return std::any_of(infos_.begin(), infos_.end(), [&](const auto& r) { return r.paramKey == paramKey && r.visible; });
}

void TevCustomizePaletteParamInfoStore::setVisible(const std::string& paramKey, bool visible)
{
    for (auto& r : infos_)
        if (r.paramKey == paramKey)
            r.visible = visible;
}

// ---------------------------------------------------------------------------
// The window.

TevCustomizePaletteWindowController::TevCustomizePaletteWindowController() { build(); }

// The window's handlers hold a pointer to this object, so the window is taken off the screen
// before the object goes.
TevCustomizePaletteWindowController::~TevCustomizePaletteWindowController() { closeWindow(); }

// Makes the fixed parts of the window once. The tab view stays empty here, because its pages
// depend on the stores and are filled at each run.
void TevCustomizePaletteWindowController::build()
{
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 420, 520), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(TevLocalizedText("IDGZ_KL3_CUSTOM_PALLET"));
    auto content = window_->contentView();
    tabs_ = std::make_shared<pf::TabView>(pf::Rect(12, 56, 396, 452));
    content->addSubview(tabs_);
    // Returns the button so that the OK button can be given the Return key as well.
    auto button = [&](const pf::Rect& r, const std::string& id, std::function<void(pf::Control&)> h) {
        auto b = std::make_shared<pf::Button>(r);
        b->setTitle(TevLocalizedText(id));
        b->setHandler(std::move(h));
        content->addSubview(b);
        return b;
    };
    button(pf::Rect(12, 14, 120, 28), "IDGZ_KL3_PALETTE_DEFAULTS", [this](pf::Control&) { restoreDefaults(); });
    // The codes 0 and 1 passed here are what runModal gets back and tells Cancel from OK by.
    button(pf::Rect(208, 14, 96, 28), "IDGZ_CANCEL",
           [](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); });
    button(pf::Rect(312, 14, 96, 28), "IDGZ_OK",
           [](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(1); })
        ->setKeyEquivalent("\r");
}

// Throws away all controls of one tab and makes them anew from the working copy. Row handlers
// remember their index, so this must follow each change of order.
void TevCustomizePaletteWindowController::rebuildRows(int tab)
{
    // Empty until a run has made the pages; an edit before that changes the working copy only.
    auto& rows = rows_[tab];
    if (!rows)
        return;
    // Goes through a copy of the list, because removing a view changes the original during the
    // loop.
    for (const auto& v : std::vector<std::shared_ptr<pf::View>>(rows->subviews()))
        v->removeFromSuperview();
    auto& store = working(tab);
    const double width = rows->frame().width();
    // Twenty rows give a height of 520; an empty store still gets a height of 1.
    rows->setFrameSize(pf::Size(width, std::max(1.0, kRowHeight * double(store.infos().size()))));
    for (std::size_t i = 0; i < store.infos().size(); ++i) {
        const auto& info = store.infos()[i];
        const double y = kRowHeight * double(i);
        auto check = std::make_shared<pf::Button>(pf::Rect(6, y + 3, 22, 20), pf::ButtonType::Switch);
        check->setState(info.visible ? pf::OnState : pf::OffState);
        check->setTag(long(i));
        check->setHandler([this, tab, i](pf::Control& c) {
            setRowVisible(tab, i, static_cast<pf::Button&>(c).state() == pf::OnState);
        });
        rows->addSubview(check);
        auto title = std::make_shared<pf::TextField>(pf::Rect(32, y + 3, width - 100, 20));
        title->setEditable(true);
        // A title in the row comes first, then the caller's default title function, and the bare
        // key last.
        const std::string shown = info.title ? TevLocalizedText(*info.title)
                                             : (defaultTitle_ ? defaultTitle_(info.paramKey) : info.paramKey);
        title->setStringValue(shown);
        title->setTag(long(i));
        title->setHandler([this, tab, i](pf::Control& c) { setRowTitle(tab, i, c.stringValue()); });
        rows->addSubview(title);
        auto up = std::make_shared<pf::Button>(pf::Rect(width - 62, y + 2, 28, 22));
        up->setTitle("\u25B2");
        // The first row cannot go up and, below, the last cannot go down, matching the range check
        // in moveRow.
        up->setEnabled(i > 0);
        up->setHandler([this, tab, i](pf::Control&) { moveRow(tab, i, -1); });
        rows->addSubview(up);
        auto down = std::make_shared<pf::Button>(pf::Rect(width - 32, y + 2, 28, 22));
        down->setTitle("\u25BC");
        down->setEnabled(i + 1 < store.infos().size());
        down->setHandler([this, tab, i](pf::Control&) { moveRow(tab, i, 1); });
        rows->addSubview(down);
    }
}

// Showing a section in one palette hides it in the other. Hiding it does not show it elsewhere, so
// a section may be in neither.
void TevCustomizePaletteWindowController::setRowVisible(int tab, std::size_t row, bool visible)
{
    auto& store = working(tab);
    if (row >= store.infos().size())
        return;
    auto& info = store.mutableInfos()[row];
    info.visible = visible;
    // One palette at a time.
    if (visible) {
        // The other tab is 1 - tab, and it is rebuilt because its check box may have to change.
        // This tab's own box already shows the new state.
        working(1 - tab).setVisible(info.paramKey, false);
        rebuildRows(1 - tab);
    }
}

void TevCustomizePaletteWindowController::moveRow(int tab, std::size_t row, int by)
{
    auto& infos = working(tab).mutableInfos();
    // Signed, so that moving row 0 up gives -1 and is rejected before the value is turned into an
    // index.
    const long to = long(row) + by;
    if (row >= infos.size() || to < 0 || std::size_t(to) >= infos.size())
        return;
    std::swap(infos[row], infos[std::size_t(to)]);
    rebuildRows(tab);
}

// Needs no rebuild, since the field already shows the text. Once set, the title takes the place of
// the default one.
void TevCustomizePaletteWindowController::setRowTitle(int tab, std::size_t row, const std::string& title)
{
    auto& infos = working(tab).mutableInfos();
    if (row < infos.size())
        infos[row].title = title;
}

// Resets the working copies only; the caller's stores change if the user then presses OK.
void TevCustomizePaletteWindowController::restoreDefaults()
{
    work1_ = default1_;
    work2_ = default2_;
    rebuildRows(0);
    rebuildRows(1);
}

// Fills the working copies from the stores, or from the defaults where no store is set, then
// builds both pages and runs the window. Returns 1 for OK and 0 otherwise.
int TevCustomizePaletteWindowController::runModal()
{
    work1_ = store1_ ? *store1_ : default1_;
    work2_ = store2_ ? *store2_ : default2_;
    // The window is kept between runs, so pages of the previous run are removed first or the tabs
    // would pile up.
    while (tabs_->numberOfTabViewItems() > 0)
        tabs_->removeTabViewItem(tabs_->tabViewItemAtIndex(0).get());
    const pf::Rect content = tabs_->contentRect();
    for (int tab = 0; tab < 2; ++tab) {
        auto item = std::make_shared<pf::TabViewItem>(pf::Value(std::string(tab == 0 ? "RAW1" : "RAW2")));
        // A tab without a given title gets an empty label.
        item->setLabel(std::size_t(tab) < tabTitles_.size() ? tabTitles_[std::size_t(tab)] : std::string());
        auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, content.width(), content.height()));
        scroll->setHasVerticalScroller(true);
        // Leaves room for the scroller so that the arrow buttons at the right are not covered. The
        // height of 1 is replaced in rebuildRows.
        rows_[tab] = std::make_shared<RowsView>(pf::Rect(0, 0, content.width() - pf::ScrollView::scrollerWidth() - 2, 1));
        scroll->setDocumentView(rows_[tab]);
        item->setView(scroll);
        tabs_->addTabViewItem(item);
        rebuildRows(tab);
    }
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    // Any code other than 1 counts as cancelled and leaves before the stores are written.
    if (code != 1)
        return 0;
    if (store1_)
        *store1_ = work1_;
    if (store2_)
        *store2_ = work2_;
    return 1;
}

void TevCustomizePaletteWindowController::closeWindow()
{
    if (window_)
        window_->orderOut();
}
