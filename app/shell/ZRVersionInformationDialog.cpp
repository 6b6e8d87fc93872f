/*
 * Runs a modal window made of an icon, a table of package names and versions, and a scrolling list
 * of notices. loadWindow() lays out the controls with message keys as titles; windowDidLoad()
 * localizes them and then fills them from the information object and the delegate's plug-in model.
 * The data source keeps its rows as dictionaries and answers cells by column identifier. The
 * notices view derives its geometry from a fixed row height, and wraps and draws just the rows
 * that meet the dirty rectangle. showDialog() blocks until pushedOKButton() stops the modal loop.
 */
#include "app/shell/ZRVersionInformationDialog.h"

#include "app/shell/ZRAppController.h"
#include "app/shell/ZRPluginModel.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kWidth = 520, kHeight = 470;
constexpr double kLineHeight = 12;
constexpr double kTextInset = 10;

// A value that is no string counts as missing, just like an empty one, so a table cell is never
// blank.
std::string textOr(const pf::Value& v)
{
    return v.isString() && !v.stringValue().empty() ? v.stringValue() : ZRVersionInformationDialogDataSource::kMissing;
}
} // namespace

// ---- Products

void ZRVersionInformationDialogDataSource::getComponentsInfo(const ZRPluginModel* model, const std::string& applicationName,
                                                             const std::string& displayVersion)
{
    // A second call replaces the rows instead of adding to them.
    components_.clear();
    // The application's row stands even without a model; an empty name or version becomes the
    // placeholder here.
    components_.push_back(pf::Value(pf::Dictionary{{"packName", pf::Value(textOr(pf::Value(applicationName)))},
                                                   {"version", pf::Value(textOr(pf::Value(displayVersion)))}}));
    if (!model)
        return;
    for (ZRPluginClass* cls : model->principalClassArray()) {
        if (!cls)
            continue;
        auto name = cls->pluginPropertyForKey("zrPackageNameKey");
        auto version = cls->pluginPropertyForKey("zrPackageVersionKey");
        // A plug-in must have both properties to get a row. One that is there but empty still
        // counts, and shows as the placeholder when the cell is asked for.
        if (!name || !version)
            continue;
        pf::Value row(pf::Dictionary{{"packName", *name}, {"version", *version}});
        // The whole row is compared: two plug-ins with the same package and version share a row,
        // while one package with two versions takes two.
        if (std::find(components_.begin(), components_.end(), row) == components_.end())
            components_.push_back(row);
    }
}

pf::Value ZRVersionInformationDialogDataSource::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                                       pf::TableColumn* column, long row)
{
    // Rows outside the array get the placeholder; the range check has to come before the indexing
    // that follows it in the same condition.
    if (!column || row < 0 || row >= long(components_.size()) || !components_[std::size_t(row)].isDictionary())
        return pf::Value(kMissing);
    const auto& d = components_[std::size_t(row)].dictionaryValue();
    // These identifiers must match the ones loadWindow() gives the columns.
    const char* key = column->identifier() == "1" ? "packName" : column->identifier() == "2" ? "version" : nullptr;
    if (!key)
        return pf::Value(kMissing);
    auto it = d.find(key);
    return pf::Value(it == d.end() ? std::string(kMissing) : textOr(it->second));
}

// ---- Notices

void ZRVersionInformationDialogCopyrightInfoView::adjustFrameSize()
{
    // Must run again after the notices are replaced, since setItemCopyrightInfoArray() leaves the
    // frame alone. Without a scroll view the present frame serves as the visible area.
    pf::Rect visible = frame();
    auto* scroll = enclosingScrollView();
    if (scroll)
        visible = scroll->documentVisibleRect();
    const double needed = double(rowHeight) * double(notices_.size());
    // Ten notices need 390 points; three need 117, and in a visible height of 220 the view then
    // stays 220 high, so that its background fills the area.
    setFrameSize(pf::Size(visible.width(), std::max(needed, visible.height())));
    if (scroll)
        scroll->setNeedsDisplay();
    else if (superview())
        superview()->setNeedsDisplay();
}

// Row 2 starts at y = 78. An index out of range gives an empty rectangle.
pf::Rect ZRVersionInformationDialogCopyrightInfoView::itemRectAtIndex(long index) const
{
    if (index < 0 || index >= long(notices_.size()))
        return pf::Rect();
    return pf::Rect(0, double(rowHeight) * double(index), bounds().width(), rowHeight);
}

std::vector<ZRVersionInformationDialogCopyrightInfoView::VisibleRow>
ZRVersionInformationDialogCopyrightInfoView::menuItemsArrayIntersectRect(const pf::Rect& r) const
{
    // The range is half open and clamped to the notices there are. A rectangle from y = 50 to 110
    // gives first = 50 / 39 = 1 and last = (110 + 38) / 39 = 3, so rows 1 and 2 are returned;
    // adding rowHeight - 1 rounds the end up.
    std::vector<VisibleRow> out;
    const long first = std::max(0L, long(r.minY() / rowHeight));
    const long last = std::min(long(notices_.size()), long((r.minY() + r.height() + rowHeight - 1) / rowHeight));
    for (long i = first; i < last; ++i)
        out.push_back({i, notices_[std::size_t(i)], itemRectAtIndex(i)});
    return out;
}

std::vector<std::string> ZRVersionInformationDialogCopyrightInfoView::splitString_attributes_width(
    const std::string& text, const pf::TextAttributes& attrs, double width)
{
    // Splitting at every single space turns a run of spaces into empty words, which the joining
    // below restores. Even an empty text yields one word, so words.front() is valid and the result
    // has at least one line.
    std::vector<std::string> words;
    for (std::size_t start = 0;;) {
        const std::size_t space = text.find(' ', start);
        words.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    std::vector<std::string> lines;
    std::string line = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string longer = line + " " + words[i];
        // Greedy filling: the line is measured with the next word added, and the word starts a new
        // line when that is too wide. If "aa bb" fits and "aa bb cc" does not, the lines are "aa
        // bb" and "cc".
        if (attrs.font.sizeOfString(longer).width > width) {
            lines.push_back(line);
            line = words[i];
        } else {
            line = longer;
        }
    }
    lines.push_back(line);
    return lines;
}

void ZRVersionInformationDialogCopyrightInfoView::draw(const pf::Rect& dirtyRect)
{
    ZRView::draw(dirtyRect);
    pf::GraphicsContext* g = pf::GraphicsContext::current();
    if (!g)
        return;
    // Saved because the fill colour changes here and again for each separator; the restore at the
    // end gives the context back as it came.
    g->saveGraphicsState();
    g->setFillColor(bkColor_);
    g->fillRect(dirtyRect);
    pf::TextAttributes attrs;
    // Lines are kLineHeight apart: the largest size up to 12 whose lines fit that step.
    double size = 12;
    attrs.font = pf::Font::systemFontOfSize(size);
    // "Ag" has both a tall letter and a descender, so it stands for a full line. The size goes
    // down in steps of one and stops at 8 even if the line is still higher than 13.
    while (size > 8 && attrs.font.sizeOfString("Ag").height > kLineHeight + 1)
        attrs.font = pf::Font::systemFontOfSize(--size);
    attrs.color = textColor_;
    // As many lines as stand above the separator; a longer notice ends in an ellipsis.
    const auto fitting = std::size_t(std::max(1.0, std::floor((rowHeight - 4) / kLineHeight)));
    for (const auto& row : menuItemsArrayIntersectRect(dirtyRect)) {
        const pf::Rect& r = row.rect;
        auto lines = splitString_attributes_width(row.notice, attrs, r.width() - kTextInset);
        if (lines.size() > fitting) {
            // fitting is (39 - 4) / 12 rounded down, that is 2, and never below 1, so back() has a
            // line to extend.
            lines.resize(fitting);
            lines.back() += "\u2026";
        }
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const double top = r.minY() + kLineHeight * double(k);
            const double textHeight = attrs.font.sizeOfString(lines[k]).height;
            // Centres the line in its 12-point step, then moves it to the half point. In the row
            // at y = 39, the second line has top = 51; a text 10 high gives floor(1 + 51) + 0.5 =
            // 52.5.
            const double y = std::floor((kLineHeight - textHeight) * 0.5 + top) + 0.5;
            g->drawStringAtPoint(lines[k], pf::Point(r.minX() + kTextInset, y), attrs);
        }
        // The row's separator.
        g->setFillColor(textColor_.colorWithAlphaComponent(0.25));
        // The separator fills points 35 to 37 of the 39 and is inset by 10 on both sides.
        g->fillRect(pf::Rect(r.minX() + kTextInset, r.minY() + rowHeight - 4, r.width() - 20, 2));
    }
    g->restoreGraphicsState();
}

void ZRVersionInformationDialogCopyrightInfoView::handleSkinChanged(const pf::Notification& n)
{
    // A skin sent along with the notification wins; if there is none, or the object is of another
    // type, the current skin is used.
    std::shared_ptr<ZRSkin> skin;
    if (auto it = n.userInfo().find("ZRSKeySkin"); it != n.userInfo().end())
        skin = std::dynamic_pointer_cast<ZRSkin>(it->second.objectValue());
    if (!skin)
        skin = ZRSkin::currentSkin();
    if (skin) {
        // A colour the skin does not define keeps its previous value, at first white for the
        // background and black for the text.
        if (auto c = skin->colorWithInfoID(0x10000064))
            bkColor_ = *c;
        if (auto c = skin->colorWithInfoID(0x1000004F))
            textColor_ = *c;
    }
    setNeedsDisplay();
}

// ---- The dialog

ZRVersionInformationDialog::ZRVersionInformationDialog(ZRAppController* delegate)
    : WindowController(std::string(kWindowIdentifier)), delegate_(delegate)
{
}

pf::WindowRef ZRVersionInformationDialog::loadWindow()
{
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, kWidth, kHeight), pf::TitledWindowMask);
    w->setIdentifier(kWindowIdentifier);
    w->setTitle("IDGZ_KL3_VERSION_INFO_TITLE");
    auto* content = w->contentView().get();
    cameraImageView_ = std::make_shared<pf::ImageView>(pf::Rect(20, kHeight - 84, 64, 64));
    content->addSubview(cameraImageView_);
    productsScroll_ = std::make_shared<pf::ScrollView>(pf::Rect(100, kHeight - 170, kWidth - 120, 150));
    productsTable_ = std::make_shared<pf::TableView>(pf::Rect(0, 0, kWidth - 122, 150));
    auto name = std::make_shared<pf::TableColumn>("1");
    name->setTitle("IDGZ_KL3_VERSION_INFO_PACKAGE");
    name->setWidth(250);
    name->setEditable(false);
    auto version = std::make_shared<pf::TableColumn>("2");
    version->setTitle("IDGZ_KL3_VERSION_INFO_VERSION");
    // 520 - 122 - 252 = 146 points, which with the 250 of the name column comes to 396 of the
    // table's 398.
    version->setWidth(kWidth - 122 - 252);
    version->setEditable(false);
    productsTable_->addTableColumn(name);
    productsTable_->addTableColumn(version);
    productsScroll_->setDocumentView(productsTable_);
    content->addSubview(productsScroll_);
    copyrightScroll_ = std::make_shared<pf::ScrollView>(pf::Rect(20, 60, kWidth - 40, kHeight - 250));
    copyrightScroll_->setHasVerticalScroller(true);
    // A starting frame only; adjustFrameSize() sets the real height once the notices are known.
    copyrightInfoView_ = std::make_shared<ZRVersionInformationDialogCopyrightInfoView>(
        pf::Rect(0, 0, kWidth - 60, kHeight - 250));
    copyrightScroll_->setDocumentView(copyrightInfoView_);
    content->addSubview(copyrightScroll_);
    okButton_ = std::make_shared<pf::Button>(pf::Rect(kWidth - 120, 14, 100, 28));
    okButton_->setTitle("IDGZ_OK");
    // The handler holds a bare this, so the button must not be clicked after the dialog is gone.
    // The modifier keys are read at the moment of the click.
    okButton_->setHandler([this](pf::Control&) {
        pushedOKButton(pf::Event::currentModifierFlags());
    });
    content->addSubview(okButton_);
    w->setDefaultButtonCell(okButton_.get());
    return w;
}

void ZRVersionInformationDialog::windowDidLoad()
{
    ZRLocalize::getLocalizeObject()->localizeObjectsRelativeTo(window());
    ZRInformation* info = ZRInformation::getInformationObject();
    // The notices go in before adjustFrameSize(), which works out the height from their number.
    copyrightInfoView_->setItemCopyrightInfoArray(info ? info->getExternalCopyrightInfo() : std::vector<std::string>{});
    copyrightInfoView_->adjustFrameSize();
    // This notification carries no skin, so the view takes the current skin's colours before it is
    // first shown.
    copyrightInfoView_->handleSkinChanged(pf::Notification("ZRSkinChangeSkin", nullptr));
    cameraImageView_->setImage(pf::Image::imageNamed("AppIcon"));
    dataSource_.getComponentsInfo(delegate_ ? delegate_->getZRPluginModel().get() : nullptr,
                                  info ? info->getApplicationName() : std::string(),
                                  info ? info->displayVersion() : std::string());
    // Attached once the rows are in place. The table is given the address of a member, so the
    // dialog must live as long as the table asks for cells.
    productsTable_->setDataSource(&dataSource_);
}

long ZRVersionInformationDialog::showDialog()
{
    pf::Window* w = window();
    // Without a window nothing is run and the answer is 0, which differs from OK's 1.
    if (!w)
        return 0;
    w->center();
    const long result = pf::Application::sharedApplication().runModalForWindow(*w);
    close();
    return result;
}

void ZRVersionInformationDialog::pushedOKButton(std::uint64_t modifierFlags)
{
    // Stopped first, so that the early return below still ends the dialog.
    pf::Application::sharedApplication().stopModalWithCode(1);
    pf::UserDefaults& d = delegate_ ? delegate_->userDefaults() : pf::UserDefaults::standardUserDefaults();
    const pf::Value enabled = d.objectForKey("TevUDAccessLogEnable");
    // The setting has to be the string "YES"; a value of another type counts as off. Alt without
    // Shift does nothing either.
    if (!enabled.isString() || enabled.stringValue() != "YES" || !(modifierFlags & pf::ShiftKeyMask))
        return;
    TevAccessLogDB log;
    // The save precedes the export and needs a delegate; without one the log is still exported.
    // The export's result is dropped, so a failure is not reported to the user.
    if ((modifierFlags & pf::AlternateKeyMask) && delegate_)
        delegate_->saveConstellationInfo();
    (void)log.exportLogToDebugFile();
}
