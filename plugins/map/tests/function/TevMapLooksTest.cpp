// How the map function's windows look in both skin designs: the GPS-log manager with two
// groups and the grouping dialog, grabbed offscreen (saved under LUMIO_SHOT_DIR when set);
// their labels read on their backgrounds.
#include "plugins/map/tests/function/MapFunctionFixture.h"

#include "plugins/map/TevGPSLogDialogs.h"
#include "plugins/map/TevGPSLogManagerWindowController.h"
#include "plugins/map/TevMapNavigatorWindowController.h"
#include "plugins/map/TevMapPreviewWindowController.h"

#include "sdk/ui/ZRSkin.h"

#include "platform/testing/ContrastRatio.h"
#include "platform/testing/LayoutChecks.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QWidget>

using browsetest::spinUntil;
using namespace maptest;

namespace {

// Each case runs in its design: the setting and the skin it loads, as the program's start does.
class MapLooks : public MapFunction, public ::testing::WithParamInterface<const char*> {
protected:
    // Puts the same design name into the setting and into the loaded skin, so code that reads
    // either one sees the same look. The change is announced only after the load has succeeded,
    // and a failed load ends the set-up.
    void SetUp() override
    {
        MapFunction::SetUp();
        pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(std::string(GetParam())), "TevUDSkinDesign");
        skin_ = std::make_shared<ZRSkin>();
        ASSERT_TRUE(skin_->loadDesign(GetParam()).ok());
        skin_->notifySkinIsChanged();
    }
    // The base class closes down first, while the setting and the skin are still in place. The
    // setting is then removed so that the design of one case does not carry over into the next
    // test.
    void TearDown() override
    {
        MapFunction::TearDown();
        pf::UserDefaults::standardUserDefaults().removeObjectForKey("TevUDSkinDesign");
        skin_.reset();
    }
    // Held from SetUp until after the base class's TearDown, so the design outlives the windows a
    // case opens.
    std::shared_ptr<ZRSkin> skin_;
};

// Does nothing unless the folder variable is set. The result of writing the image is not checked,
// so a missing folder costs the picture but does not fail the case.
void save(QWidget* w, const std::string& name)
{
    if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
        w->grab().toImage().save(QString::fromStdString(std::string(out) + "/" + name + ".png"));
}

} // namespace

// The design name ends each picture's file name, so the runs for the different designs do not
// overwrite each other's pictures.
TEST_P(MapLooks, TheManagerListsTheGroupsReadably)
{
    const std::string design = GetParam();
    photo("a.jpg", "-DateTimeOriginal='2024:07:15 12:30:00' -GPSLatitude=48.02 -GPSLatitudeRef=N -GPSLongitude=11.02 -GPSLongitudeRef=E");
    const std::string a = logFile("a.nmea", julyLog());
    // The details' addresses and distance as the web services answer them (plain HTTP on
    // this machine).
    TestServer plain(kKey, false);
    ASSERT_NE(plain.port(), 0);
    // The host is set before the log is imported, because the import starts the lookups whose
    // answer is expected in the distance label further down.
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(plain.origin()), TevMapViewController::kWebServiceHostKey);
    plain.setAnswers(pf::Dictionary{
        {"/maps/api/geocode/json",
         pf::Dictionary{{"body", R"({"status":"OK","results":[{"types":["route"],"formatted_address":"Marienplatz 1, Munich"}]})"}}},
        {"/maps/api/distancematrix/json",
         pf::Dictionary{{"body", R"({"status":"OK","rows":[{"elements":[{"status":"OK","distance":{"text":"8.1 km","value":8100}}]}]})"}}}});
    openWindow(1);
    ASSERT_TRUE(open());
    // The answer has to be scripted before the click: the open panel is modal, so it is answered
    // while performClick is still running.
    pf::testing::ModalScript script;
    script.answer("openPanel", pf::kModalResponseStop,
                  [&](pf::ModalWindow& w) { EXPECT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({a})); });
    plugin()->openLogFileButton()->performClick();
    auto* m = plugin()->gpsLogManagerWindowController();
    ASSERT_TRUE(m && m->isVisible());
    // The track on the map and the fetched details are separate pieces of work, so each gets its
    // own wait.
    ASSERT_TRUE(spinUntil([&] { return state("tracks") == 1; }, 30));
    ASSERT_TRUE(spinUntil([&] { return !m->isFetching(); }, 60));
    // Twenty turns of 0.05 s give the windows about a second to finish drawing before they are
    // grabbed.
    for (int i = 0; i < 20; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.05);
    EXPECT_EQ(m->distanceLabel()->stringValue(), text("IDGZ_GPS_DISTANCE") + " : 8.1 km") << design;
    save(pf::ui::contentWidgetOf(window_->window()), "map-" + design);
    save(pf::ui::contentWidgetOf(m->window()), "manager-" + design);
    QImage shot = pf::ui::contentWidgetOf(m->window())->grab().toImage();
    // The start position label's text reads on the window's background: its strongest ink
    // against the background next to it.
    const auto& label = m->startLocationLabel();
    EXPECT_FALSE(label->stringValue().empty());
    // A null target view converts the label's bounds to window coordinates, whatever views it is
    // nested in.
    pf::Rect f = label->convertRect_toView(label->bounds(), nullptr);
    const double H = m->window()->contentView()->bounds().height();
    // The window's y axis runs upwards and Qt's runs downwards, so the upper edge becomes H -
    // maxY. With a height of 400 and a label from y 300 to 320, the Qt rectangle starts at 80 and
    // is 20 high.
    const QRect r(int(f.minX()), int(H - f.maxY()), int(f.width()), int(f.height()));
    // The background is sampled 4 pixels left of the label at half its height. A label closer to
    // the edge than that is clamped: a left edge of 2 gives column 0, not -2.
    const QColor back = shot.pixelColor(std::max(0, r.left() - 4 >= 0 ? r.left() - 4 : 0), r.center().y());
    // Two equal colours have a contrast of 1, the lowest possible value. Taking the maximum over
    // the label's pixels finds the core of the strokes; the paler, smoothed edges of the letters
    // do not pull the result down.
    double best = 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (shot.rect().contains(x, y)) best = std::max(best, pf::testing::contrastRatio(shot.pixelColor(x, y), back));
    EXPECT_GE(best, 4.5) << design;
    // The selected group's title reads on the selection.
    {
        auto& list = *m->outlineView();
        ASSERT_GE(list.numberOfRows(), 1);
        list.selectRowIndexes_byExtendingSelection({0}, false);
        // Lets the new selection be painted before the list is grabbed.
        for (int i = 0; i < 5; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
        const QImage rows = pf::ui::widgetOf(&list)->grab().toImage();
        const pf::Rect row = list.rectOfRow(0);
        // The selection's colour is taken 3 pixels inside the row's right end, away from the
        // columns 40 to 199 that are searched for the title. The row's rectangle is used without a
        // flip here, unlike the label's above.
        const QColor selection = rows.pixelColor(int(row.maxX()) - 3, int(row.midY()));
        double strongest = 1;
        for (int y = int(row.minY()); y < int(row.maxY()); ++y)
            for (int x = 40; x < std::min(rows.width(), 200); ++x)
                strongest = std::max(strongest, pf::testing::contrastRatio(rows.pixelColor(x, y), selection));
        EXPECT_GE(strongest, 4.5) << design << ": the selected title";
    }
    // The dialogs are ordered front instead of run modally, so they need no scripted answer and
    // can be grabbed straight away.
    TevGPSLogAutoCatTimeIntervalWindowController dialog;
    dialog.window()->orderFront();
    save(pf::ui::contentWidgetOf(dialog.window()), "grouping-" + design);
    pf::testing::expectFits(*dialog.window()->contentView(), "grouping " + design);
    TevGPSLogSelectTermWindowController term;
    term.window()->orderFront();
    save(pf::ui::contentWidgetOf(term.window()), "period-" + design);
}

// The navigator's indicator over three months lets their bars and labels show through, in
// each of its looks.
TEST_P(MapLooks, TheNavigatorsIndicatorKeepsItsMonthsReadable)
{
    const std::string design = GetParam();
    photo("a.jpg", "-DateTimeOriginal='2024:02:15 12:30:00'");
    openWindow(1); // the window takes the design's skin
    TevMapNavigatorWindowController navigator;
    navigator.window()->orderFront();
    auto* view = navigator.navigatorView();
    std::map<int, std::uint32_t> counts;
    // The keys are year * 100 + month and cover two years: k = 0 gives 202301, k = 12 gives 202401
    // and k = 23 gives 202412. The counts cycle from 1 to 5, so the bars differ in height; January
    // 2024 gets 1 + 12 % 5 = 3.
    for (int k = 0; k < 24; ++k) counts[(2023 + k / 12) * 100 + k % 12 + 1] = 1 + k % 5;
    view->setMonthCounts(counts);
    view->adjustViewFrame();
    TevKV3DateComponents start;
    start.year = 2024;
    start.month = 1;
    start.day = 1;
    view->setActiveRangeStart(start);
    view->scrollToVisibleActiveRange();
    QWidget* w = pf::ui::widgetOf(view);
    const pf::Rect ind = view->activeRangeIndicatorRect(true);
    // The label strip and the pointer position below are both derived from this rectangle, so an
    // empty one would make the remaining checks meaningless.
    ASSERT_FALSE(ind.isEmpty());
    // A month label inside the range (flipped view: Qt's coordinates are the view's).
    const QRect label(int(ind.minX()) + 1, int(view->bounds().height()) - 12, int(TevKV3TimeLineViewItemWidth) - 2, 11);
    const char* looks[] = {"normal", "hover", "pushed"};
    // Each turn checks the look left by the turn before and then brings about the next. Turn 0
    // grabs the normal look and moves the pointer, giving state 1; turn 1 grabs the hover look and
    // presses, giving state 2; turn 2 grabs the pushed look and sends nothing, so the state stays
    // at min(3, 2) = 2.
    for (int look = 0; look < 3; ++look) {
        QImage shot = w->grab().toImage();
        double best = 1;
        const QColor back = shot.pixelColor(label.left() + 1, label.top());
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x)
                if (shot.rect().contains(x, y)) best = std::max(best, pf::testing::contrastRatio(shot.pixelColor(x, y), back));
        EXPECT_GE(best, 3.0) << design << " " << looks[look];
        save(pf::ui::contentWidgetOf(navigator.window()), std::string("navigator-") + looks[look] + "-" + design);
        // The next look as the pointer gives it: over the indicator, then pressed.
        pf::Event e = pf::Event::mouseEvent(look == 0 ? pf::Event::Type::MouseMoved : pf::Event::Type::LeftMouseDown,
                                            view->convertPoint_toView(pf::Point{ind.midX(), ind.midY()}, nullptr), 0,
                                            navigator.window(), 1);
        // The handlers are called directly on the view, with the event's point already converted
        // to window coordinates.
        if (look == 0) view->mouseMoved(e);
        else if (look == 1) view->mouseDown(e);
        EXPECT_EQ(view->leftIndicatorState(), std::min(look + 1, 2)) << design;
    }
}

// The guide and a pin's preview as a new user meets them: the guide's illustration of the
// design, the photo drawn large in the preview; the manual matching dialog beside them.
TEST_P(MapLooks, TheGuideAndThePreviewShowTheirPictures)
{
    const std::string design = GetParam();
    auto& d = pf::UserDefaults::standardUserDefaults();
    // Marks the guide as not yet displayed, so opening the map function below brings it up; the
    // script around open() expects exactly that.
    d.setBool_forKey(false, TevMapPluginGuideWindowController::kGuideDisplayedKey);
    // A light photo, unlike the preview's dark background.
    const std::string a = folder_ + "/photos/a.jpg";
    ASSERT_TRUE(browsetest::writeTestJPEG(a, 64, 48, 220));
    // The position gives the photo the one marker that is awaited later. Overwriting in place
    // keeps exiftool from leaving a backup copy beside the photo.
    run("exiftool -q -overwrite_original -GPSLatitude=10.0 -GPSLatitudeRef=N -GPSLongitude=20.0 -GPSLongitudeRef=E " + quoted(a));
    openWindow(1);
    // The centre of a window's content differs from its corner: a picture is drawn there.
    auto drawn = [](QWidget* w, const QRect& area) {
        const QImage shot = w->grab().toImage();
        const QColor corner = shot.pixelColor(area.left() + 2, area.top() + 2);
        const QColor centre = shot.pixelColor(area.center());
        // The differences of the three channels are added up and must exceed 30. Grey 40 against
        // grey 52 gives 36 and counts as drawn; grey 40 against grey 50 gives exactly 30 and does
        // not.
        return std::abs(corner.red() - centre.red()) + std::abs(corner.green() - centre.green()) +
                   std::abs(corner.blue() - centre.blue()) > 30;
    };
    {
        pf::testing::ModalScript script;
        script.answer(TevMapPluginGuideWindowController::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            auto* win = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(win);
            QWidget* content = pf::ui::contentWidgetOf(win);
            save(content, "guide-" + design);
            // The guide's text shows whole, without scroll bars.
            for (auto* text : content->findChildren<QPlainTextEdit*>()) {
                EXPECT_FALSE(text->verticalScrollBar()->isVisible()) << design;
                EXPECT_FALSE(text->horizontalScrollBar()->isVisible()) << design;
                // The cursor rectangle at the document's end is in viewport coordinates, so
                // comparing its bottom with the viewport's height also finds a cut-off last line
                // where no scroll bar is shown.
                QTextCursor end(text->document());
                end.movePosition(QTextCursor::End);
                EXPECT_LE(text->cursorRect(end).bottom(), text->viewport()->height()) << design << ": the last line shows";
            }
            for (const auto& v : win->contentView()->subviews())
                if (auto iv = std::dynamic_pointer_cast<pf::ImageView>(v)) {
                    // Only direct subviews of the content view are visited, so their frames are
                    // already in its coordinates and need just the vertical flip.
                    const pf::Rect f = iv->frame();
                    const double H = win->contentView()->bounds().height();
                    EXPECT_TRUE(drawn(content, QRect(int(f.minX()), int(H - f.maxY()), int(f.width()), int(f.height())))) << design;
                }
            // Ends the guide's modal run; open() can return only after that.
            pf::Application::sharedApplication().stopModalWithCode(1);
        });
        ASSERT_TRUE(open());
        EXPECT_TRUE(script.isFullyConsumed());
    }
    ASSERT_TRUE(spinUntil([&] { return state("markers") == 1; }, 30));
    // The path is escaped and quoted to form a JavaScript string literal, which the page uses to
    // look up the photo's marker.
    const std::string pa = "\"" + TevMapViewController::escapeStringForJavaScript(a) + "\"";
    page("(function(){mapMarker(" + pa + ").openPopup();return 1;})()");
    // The balloon's image appears some time after the popup is opened, and the click further down
    // needs it to exist.
    ASSERT_TRUE(spinUntil([&] { return page("document.querySelectorAll('.map-balloon img').length").integerValue() == 1; }, 20));
    for (int i = 0; i < 10; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.05);
    save(pf::ui::contentWidgetOf(window_->window()), "balloon-" + design);
    // Set by the script's callback once the preview has been examined. The click in the page need
    // not have opened the preview by the time page() returns, so the case waits for this flag.
    bool shown = false;
    pf::testing::ModalScript script;
    script.answer(TevMapPreviewWindowController::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        auto* win = dynamic_cast<pf::Window*>(&w);
        ASSERT_TRUE(win);
        for (int i = 0; i < 10; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.05);
        QWidget* content = pf::ui::contentWidgetOf(win);
        save(content, "preview-" + design);
        const QImage shot = content->grab().toImage();
        // The middle pixel must be lighter than 180 on the grey scale of 0 to 255: the light photo
        // passes, while the preview's dark background would not.
        EXPECT_GT(qGray(shot.pixel(shot.width() / 2, shot.height() / 2)), 180) << design << ": the photo is drawn";
        shown = true;
        pf::Application::sharedApplication().stopModalWithCode(1);
    });
    page("(function(){document.querySelector('.map-balloon img').click();return 1;})()");
    EXPECT_TRUE(spinUntil([&] { return shown; }, 20));
    TevGPSLogMatchingManualWindowController manual;
    manual.setThumbArray({thumb(a)});
    manual.window()->orderFront();
    save(pf::ui::contentWidgetOf(manual.window()), "manual-" + design);
    pf::testing::expectFits(*manual.window()->contentView(), "manual " + design);
}

// Runs every MapLooks case once per design; GetParam() hands the name to the setting, the skin and
// the picture names.
INSTANTIATE_TEST_SUITE_P(Designs, MapLooks, ::testing::Values("tsb", "tsb2"));
