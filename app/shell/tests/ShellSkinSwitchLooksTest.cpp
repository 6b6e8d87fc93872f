// The browse window and the preferences follow the design the user picks, started in
// it or switched to it while they are open (as the preferences switch it): every shown text of
// every view reads on what lies behind it (contrast at least 4.5:1), and what lies
// behind it, and behind every list (empty ones too), is of the design: the design's
// own text colour would read there, except on a selection's highlight.
// With LUMIO_SHOT_DIR set, each drawn window is written there as skin-<case>-<n>.png.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevBrowseExtensionGuide.h"
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRPluginModel.h"
#include "app/shell/ZRShellBrowseWindow.h"
#include "Fixtures.h"
#include "libraries/optiondialog/ZROptionDlgController.h"

#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/testing/ContrastRatio.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace {

bool spinUntil(const std::function<bool()>& done, double seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
        pf::Application::processEvents();
    }
    return true;
}

void settle()
{
    for (int i = 0; i < 10; ++i) {
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
        pf::Application::processEvents();
    }
}

// A place of the window where a text is drawn, in the grab's pixels.
struct TextSpot {
    std::string what;
    QRect rect;
    bool selected = false; // drawn on a selection's highlight
};

// The window as drawn, with the place of its content view in it.
struct Shot {
    QImage image;
    QPoint contentOrigin;
    double contentHeight = 0;
    // A rectangle of the content view's coordinates (bottom-left origin) in the grab.
    QRect toPixels(const pf::Rect& r) const
    {
        return QRect(contentOrigin.x() + int(std::lround(r.minX())), contentOrigin.y() + int(std::lround(contentHeight - r.maxY())),
                     int(std::lround(r.width())), int(std::lround(r.height())));
    }
};

Shot grab(pf::Window& window)
{
    QWidget* content = pf::ui::contentWidgetOf(&window);
    QWidget* top = content->window();
    Shot s;
    s.image = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    s.contentOrigin = content->mapTo(top, QPoint(0, 0));
    s.contentHeight = window.contentView()->bounds().height();
    return s;
}

// The part of a view that shows: its bounds cut by every enclosing view's.
pf::Rect shownRect(pf::View& v, const pf::Rect& inView)
{
    pf::Rect r = v.convertRect_toView(inView, nullptr);
    for (pf::View* up = v.superview(); up; up = up->superview())
        r = r.intersection(up->convertRect_toView(up->bounds(), nullptr));
    return r;
}

bool shows(pf::View& v)
{
    for (pf::View* p = &v; p; p = p->superview())
        if (p->isHidden())
            return false;
    return true;
}

std::string describe(pf::View& v, const std::string& text) { return v.className() + " \"" + text + "\""; }

// Every text the shown views draw: labels and fields, button titles, tab labels,
// table cells and thumbnail captions. Disabled controls are left out (their text
// is dimmed on purpose).
void collectTextSpots(pf::View& v, const Shot& shot, std::vector<TextSpot>& out)
{
    if (!shows(v))
        return;
    auto add = [&](const std::string& what, const pf::Rect& inView, int insetX, int insetY, bool selected = false) {
        pf::Rect r = shownRect(v, inView);
        if (r.width() < 2 * insetX + 4 || r.height() < 2 * insetY + 4)
            return;
        out.push_back({what, shot.toPixels(r).adjusted(insetX, insetY, -insetX, -insetY).intersected(shot.image.rect()), selected});
    };
    if (auto* f = dynamic_cast<pf::TextField*>(&v)) {
        if (!f->stringValue().empty() && f->isEnabled())
            add(describe(v, f->stringValue()), f->bounds(), f->isBezeled() ? 3 : 1, f->isBezeled() ? 3 : 0);
    } else if (auto* p = dynamic_cast<pf::PopUpButton*>(&v)) {
        if (!p->titleOfSelectedItem().empty() && p->isEnabled())
            add(describe(v, p->titleOfSelectedItem()), p->bounds().inset(0, 0), 4, 4);
    } else if (auto* b = dynamic_cast<pf::Button*>(&v)) {
        if (!b->title().empty() && b->isEnabled()) {
            // A check box's or radio button's mark is left out: only its title.
            const bool marked = b->buttonType() == pf::ButtonType::Switch || b->buttonType() == pf::ButtonType::Radio;
            pf::Rect r = b->bounds();
            if (marked)
                r = pf::Rect(r.minX() + 18, r.minY(), std::max(0.0, r.width() - 18), r.height());
            add(describe(v, b->title()), r, marked ? 0 : 4, marked ? 1 : 4);
        }
    } else if (auto* t = dynamic_cast<pf::TabView*>(&v); t && t->tabStripHeight() > 0) {
        for (long i = 0; i < t->numberOfTabViewItems(); ++i)
            add(describe(v, t->tabViewItemAtIndex(i)->label()), t->tabRect(i), 4, 4, t->selectedTabViewItem() == t->tabViewItemAtIndex(i));
    } else if (auto* table = dynamic_cast<pf::TableView*>(&v)) {
        for (long row = 0; row < table->numberOfRows(); ++row)
            for (long col = 0; col < table->numberOfColumns(); ++col) {
                if (table->tableColumns()[std::size_t(col)]->isHidden())
                    continue;
                auto cell = table->preparedCellAtColumn_row(col, row);
                if (!cell || dynamic_cast<pf::ImageCell*>(cell.get()) || cell->stringValue().empty())
                    continue;
                add(describe(v, cell->stringValue()), table->frameOfCellAtColumn_row(col, row), 0, 0, table->isRowSelected(row));
            }
    } else if (auto* guide = dynamic_cast<TevGuideTextView*>(&v)) {
        if (!guide->stringValue().empty())
            add(describe(v, guide->stringValue()), guide->textRect(), 0, 0);
    } else if (auto* grid = dynamic_cast<TevKV3ThumbnailView*>(&v)) {
        const auto thumbs = grid->thumbnailsIgnoreFilter(false);
        for (std::size_t i = 0; i < thumbs.size(); ++i) {
            // The captions lie below the picture square.
            const pf::Rect cell = grid->thumbFrameWithThumbnailIndex(i), image = grid->imageFrameInCellFrame(cell);
            const pf::Rect caption = grid->isFlipped() ? pf::Rect(cell.minX(), image.maxY() + 2, cell.width(), cell.maxY() - image.maxY() - 2)
                                                       : pf::Rect(cell.minX(), cell.minY(), cell.width(), image.minY() - cell.minY() - 2);
            add("caption of " + thumbs[i]->fileName(), caption, 2, 0, thumbs[i]->isSelected());
        }
    }
    for (const auto& sub : v.subviews())
        collectTextSpots(*sub, shot, out);
}

// What a rectangle shows: each line's own background (the colour most of the line
// shows, so a gradient plate is read line by line), the strongest ink against it,
// and the background most lines show.
struct Reading {
    QColor background, ink, inkBackground;
    double contrast = 1;
};
QRgb mostOf(const std::map<QRgb, int>& counts)
{
    QRgb best = 0;
    int most = 0;
    for (const auto& [rgb, n] : counts)
        if (n > most)
            most = n, best = rgb;
    return best;
}
Reading read(const QImage& img, const QRect& r)
{
    Reading out;
    std::map<QRgb, int> lineBackgrounds;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::map<QRgb, int> line;
        for (int x = r.left(); x <= r.right(); ++x)
            ++line[img.pixel(x, y)];
        const QRgb back = mostOf(line);
        ++lineBackgrounds[back];
        for (const auto& [rgb, n] : line) {
            const double k = pf::testing::contrastRatio(QColor(rgb), QColor(back));
            if (k > out.contrast)
                out.contrast = k, out.ink = QColor(rgb), out.inkBackground = QColor(back);
        }
    }
    out.background = QColor(mostOf(lineBackgrounds));
    return out;
}

struct SkinCase {
    const char* name;
    std::vector<std::string> designs; // the first at the start, the others switched to live
};

class SkinLooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::RunLoop::ensureApplication();
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        std::string templ = (fs::temp_directory_path() / "skinlooks-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        fs::create_directories(dir_ / "PlugIns");
        fs::create_directories(dir_ / "pictures");
        for (int i = 0; i < 4; ++i)
            fixtures::writeJPEG((dir_ / "pictures" / ("scene_" + std::to_string(i) + ".jpg")).string(), *fixtures::gradient(320, 240));
        defaults_ = std::make_unique<pf::UserDefaults>("test", (dir_ / "defaults.plist").string());
        defaults_->setObject_forKey(pf::Value((dir_ / "pictures").string()), "zrBWOpenDirPathKey");
        defaults_->setBool_forKey(true, "zrUDOptionDispFileNameInThumbViewKey");
        defaults_->setBool_forKey(true, "zrUDOptionDispDateInThumbViewKey");
        app_ = std::make_unique<ZRAppController>(*defaults_);
        app_->setZRPluginModel(std::make_shared<ZRPluginModel>((dir_ / "PlugIns").string()));
    }
    void TearDown() override
    {
        ZROptionDlgController::setApplicationDelegate(nullptr);
        browse_.reset();
        app_->skinChangeTo("tsb");
        app_.reset();
        defaults_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The browse window on the pictures folder, started in a design as start-up does.
    ZRBrowsWindowController* startBrowseWindow(const std::string& design)
    {
        app_->skinChangeTo(design);
        browse_ = ZRShellMakeBrowseWindow(*app_, pf::Rect(0, 0, 1280, 820));
        if (!browse_)
            return nullptr;
        browse_->setPluginObj_browse();
        browse_->showWindow();
        ZRBrowsWindowController* w = ZRBrowsWindowController::sharedController();
        // The four pictures.
        const bool loaded = w && spinUntil([&] {
            auto v = w->firstThumbnailView();
            return v && !v->isLoading() && v->numberOfThumbnails() == 4 && !v->isThumbThreadRunning();
        });
        EXPECT_TRUE(loaded) << (w && w->firstThumbnailView() ? w->firstThumbnailView()->numberOfThumbnails() : -1);
        return loaded ? w : nullptr;
    }

    // Every text of a window as it is drawn now, and its lists' backgrounds, against
    // the current design; each finding names the step.
    void expectWindowReadable(pf::Window& window, const std::string& where, std::size_t fewestTexts, std::size_t fewestLists)
    {
        auto skin = ZRSkin::currentSkin();
        ASSERT_TRUE(skin);
        const pf::Color text = skin->colorWithInfoID(ZRSkin::kTextColorID).value_or(pf::Color::blackColor());
        const QColor designText = QColor::fromRgbF(float(text.red), float(text.green), float(text.blue));
        Shot shot = grab(window);
        if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
            shot.image.save(QString::fromStdString(std::string(out) + "/skin-" + shotName_ + "-" + std::to_string(++shots_) + ".png"));

        std::vector<TextSpot> spots;
        // The menu bar's titles lie above the content.
        if (shot.contentOrigin.y() > 4)
            spots.push_back({"menu bar", QRect(2, 2, std::min(300, shot.image.width() - 4), shot.contentOrigin.y() - 4)});
        collectTextSpots(*window.contentView(), shot, spots);
        EXPECT_GE(spots.size(), fewestTexts) << where;
        for (const auto& s : spots) {
            const Reading r = read(shot.image, s.rect);
            EXPECT_GE(r.contrast, pf::Color::kReadableTextContrast)
                << where << s.what << ": " << r.ink.name().toStdString() << " on " << r.inkBackground.name().toStdString();
            if (!s.selected) {
                EXPECT_GE(pf::testing::contrastRatio(designText, r.background), pf::Color::kReadableTextContrast)
                    << where << s.what << " lies on " << r.background.name().toStdString() << ", not on the design's colours";
            }
        }

        // Lists, empty ones too, are painted in the design's colours.
        std::vector<pf::TableView*> tables;
        std::function<void(pf::View&)> findTables = [&](pf::View& v) {
            if (!shows(v))
                return;
            if (auto* t = dynamic_cast<pf::TableView*>(&v))
                tables.push_back(t);
            for (const auto& sub : v.subviews())
                findTables(*sub);
        };
        findTables(*window.contentView());
        EXPECT_GE(tables.size(), fewestLists) << where;
        for (pf::TableView* table : tables) {
            pf::Rect r = shownRect(*table, table->bounds());
            if (r.width() < 8 || r.height() < 8)
                continue;
            const Reading back = read(shot.image, shot.toPixels(r));
            EXPECT_GE(pf::testing::contrastRatio(designText, back.background), pf::Color::kReadableTextContrast)
                << where << "background of " << table->className() << " " << back.background.name().toStdString();
        }
    }

    // The browse window with each tab of the source list: the folder with one picture
    // chosen (its caption is drawn on the selection's colour), then the library, whose
    // first visit shows the guide page (fewer texts: its text and import button).
    void expectBrowseWindowReadable(ZRBrowsWindowController& w, const std::string& step)
    {
        struct Tab {
            long tab;
            std::size_t fewestTexts;
        };
        for (const Tab& t : {Tab{1, 20}, Tab{2, 14}}) {
            w.setSourceListSelectedTab(t.tab);
            if (auto grid = w.firstThumbnailView())
                grid->selectThumbnailsAtIndexes_expandSelection_postNotification({2}, false, true);
            settle();
            const std::string where = step + ", tab " + std::to_string(t.tab) + ": ";
            expectWindowReadable(*w.window(), where, t.fewestTexts, 2);
            if (t.tab == 2) {
                auto* guide = dynamic_cast<TevBrowseExtensionGuide*>(w.browseExtension().get());
                ASSERT_NE(guide, nullptr) << where;
                EXPECT_FALSE(guide->textView()->isHiddenOrHasHiddenAncestor()) << where;
                // The whole text fits, wrapped, with nothing cut off.
                EXPECT_LT(guide->textView()->textRect().height(), guide->textView()->bounds().height()) << where;
            }
        }
    }

    fs::path dir_;
    std::unique_ptr<pf::UserDefaults> defaults_;
    std::unique_ptr<ZRAppController> app_;
    std::shared_ptr<ZRShellBrowseWindow> browse_;
    std::string shotName_ = "preferences";
    int shots_ = 0;
};

class SkinSwitchLooks : public SkinLooks, public ::testing::WithParamInterface<SkinCase> {};

TEST_P(SkinSwitchLooks, EveryTextReadsAfterTheStartAndEverySwitch)
{
    const auto& designs = GetParam().designs;
    shotName_ = GetParam().name;
    ZRBrowsWindowController* w = startBrowseWindow(designs.front());
    ASSERT_NE(w, nullptr);
    std::string step = "start in " + designs.front();
    expectBrowseWindowReadable(*w, step);
    for (std::size_t i = 1; i < designs.size(); ++i) {
        app_->skinChangeTo(designs[i]);
        settle();
        ASSERT_EQ(ZRSkin::currentSkin()->designName(), designs[i]);
        step += ", then " + designs[i];
        expectBrowseWindowReadable(*w, step);
    }
}

INSTANTIATE_TEST_SUITE_P(Designs, SkinSwitchLooks,
                         ::testing::Values(SkinCase{"light-dark-light", {"tsb", "tsb2", "tsb"}}, SkinCase{"dark", {"tsb2"}},
                                           SkinCase{"dark-light", {"tsb2", "tsb"}}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

// The user picks the dark design in the preferences: the dialog and the window behind
// it turn dark while the dialog is open; Cancel takes the light design back.
TEST_F(SkinLooks, TheDesignChosenInThePreferencesReachesTheOpenDialogAndTheWindowBehind)
{
    ZRBrowsWindowController* w = startBrowseWindow("tsb");
    ASSERT_NE(w, nullptr);
    ZROptionDlgController::setApplicationDelegate(app_.get());
    bool chosen = false;
    pf::testing::ModalScript script;
    script.answer(ZROptionDlgController::kWindowIdentifier, 0, [&](pf::ModalWindow&) {
        ZROptionDlgController* dialog = ZROptionDlgController::runningDialog();
        ASSERT_NE(dialog, nullptr);
        // The page holding the design choice.
        long page = -1;
        for (int i = 0; i < ZROptionDlgController::kNumberOfPages; ++i)
            for (pf::View* v = dialog->skinDesignPopup.get(); v; v = v->superview())
                if (v == dialog->pageView(i).get())
                    page = i;
        ASSERT_GE(page, 0);
        dialog->optionTable->selectRowIndexes_byExtendingSelection({page}, false);
        ASSERT_TRUE(dialog->skinDesignPopup->selectItemWithTag(1));
        dialog->skinDesignPopup->sendAction();
        settle();
        ASSERT_EQ(ZRSkin::currentSkin()->designName(), "tsb2");
        chosen = true;
        expectWindowReadable(*dialog->window(), "the preferences after choosing the dark design: ", 10, 1);
        expectWindowReadable(*w->window(), "the window behind the preferences after choosing the dark design: ", 20, 2);
        dialog->doCancel(nullptr);
    });
    app_->doOption(nullptr);
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(script.problems().empty());
    EXPECT_EQ(ZRSkin::currentSkin()->designName(), "tsb");
    expectBrowseWindowReadable(*w, "after Cancel in the preferences");
}

} // namespace
