// The page set-up dialog on a print manager, answered by script offscreen, and the
// page set-up kept in user defaults across managers (as across launches).
#include "libraries/printcommon/PrintManager.h"
#include "libraries/printcommon/ZRPrintCommon.h"

#include "platform/UserDefaults.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/SavePanel.h"
#include "sdk/core/ZRLocalize.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPageSize>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using Orientation = PrintManager::Orientation;

namespace {

// Each test gets its own temporary directory and defaults file, so nothing one test stores can
// reach another or the user's real settings. Tests hand defaults_.get() to a PrintManager as a
// plain pointer; the fixture keeps ownership.
class PageLayout : public ::testing::Test {
protected:
    void SetUp() override {
        pf::Application::sharedApplication();
        // The string table is read from the source tree, so the tests need that tree to be present
        // when they run.
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        std::string t = (fs::temp_directory_path() / "pagelayout-XXXXXX").string();
        // mkdtemp overwrites the X's in the buffer with the name it created, so it needs writable
        // storage, and the path may be copied to dir_ only afterwards.
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir_ = t;
        defaultsFile_ = dir_ + "/defaults.plist";
        defaults_ = std::make_unique<pf::UserDefaults>("test.pagelayout", defaultsFile_);
    }
    void TearDown() override {
        // The defaults object goes before the directory, so it no longer exists when its file is
        // deleted.
        defaults_.reset();
        fs::remove_all(dir_);
    }
    // Shows the sizes in points, as a pick from the unit menu does.
    static void choosePoints(QComboBox* units) {
        // A failed ASSERT returns from this helper only; the test is marked failed but the caller
        // goes on.
        ASSERT_NE(units, nullptr);
        const int index = units->findText("Points", Qt::MatchStartsWith);
        ASSERT_GE(index, 0);
        units->setCurrentIndex(index);
        // In Qt, setCurrentIndex does not emit activated, which is kept for picks by the user. It
        // is emitted by hand so that slots bound to that signal run too.
        emit units->activated(index);
    }
    // Chooses a paper, the orientation and the margins on the dialog as a user would.
    static void choose(QWidget* dialog, QPageSize::PageSizeId paper, bool landscape, double margin) {
        ASSERT_NE(dialog, nullptr);
        auto* units = dialog->findChild<QComboBox*>("unitCombo");
        auto* papers = dialog->findChild<QComboBox*>("pageSizeCombo");
        ASSERT_TRUE(units && papers);
        // Units come first: the margin is typed as a bare number, so 20 means 20 points only once
        // the dialog shows points.
        choosePoints(units);
        const QString name = QPageSize(paper).name();
        // The paper is found by its Qt display name, the same text the combo box lists; a paper
        // missing from the list gives -1 and fails with the name printed.
        const int index = papers->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        papers->setCurrentIndex(index);
        // click() acts as a user's click does, checking the button and emitting its signals.
        dialog->findChild<QRadioButton*>(landscape ? "landscape" : "portrait")->click();
        for (const char* m : {"topMargin", "leftMargin", "rightMargin", "bottomMargin"})
            dialog->findChild<QDoubleSpinBox*>(m)->setValue(margin);
    }
    std::string dir_, defaultsFile_;
    std::unique_ptr<pf::UserDefaults> defaults_;
};

double points(QPageSize::PageSizeId id, bool width) {
    const QSizeF s = QPageSize(id).size(QPageSize::Point);
    return width ? s.width() : s.height();
}

TEST_F(PageLayout, OkKeepsTheChoiceInTheManagerAndTheDefaults) {
    PrintManager manager(defaults_.get());
    EXPECT_EQ(manager.pageSetup(), PrintManager::defaultPageSetup()) << "nothing stored yet";
    pf::testing::ModalScript script;
    // The answer is registered before runPageLayout, because that call returns only once the
    // dialog has ended.
    script.answer(ZRPrintCommon::kPageLayoutWindowIdentifier, pf::ModalResponseOK,
                  [](pf::ModalWindow& w) { choose(ZRPrintCommon::pageLayoutDialogOfWindow(w), QPageSize::A5, true, 20); });
    bool ended = false;
    PrintManager::PageSetup told;
    EXPECT_TRUE(ZRPrintCommon::runPageLayout(manager, true, [&](bool ok, const PrintManager::PageSetup& s) {
        ended = ok;
        told = s;
    }));
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    const auto& s = manager.pageSetup();
    EXPECT_TRUE(ended);
    // The completion callback must be told the very set-up the manager now holds.
    EXPECT_EQ(told, s);
    EXPECT_EQ(s.paperName, "A5");
    EXPECT_NEAR(s.paperWidth, points(QPageSize::A5, true), 0.5);
    EXPECT_NEAR(s.paperHeight, points(QPageSize::A5, false), 0.5);
    EXPECT_EQ(s.orientation, Orientation::Landscape);
    for (double m : {s.leftMargin, s.topMargin, s.rightMargin, s.bottomMargin}) EXPECT_NEAR(m, 20, 0.01);
    // The stored paper stays upright, 420 x 595, with landscape kept beside it. The page can be
    // wider than high only if pageWidth and pageHeight apply the orientation.
    EXPECT_GT(PrintManager::pageWidth(s), PrintManager::pageHeight(s));

    // A manager made afresh on the same defaults file prints on the same page.
    defaults_.reset();
    // The first defaults object is gone by now, so the set-up can only come from the file. The
    // reference s stays valid because the first manager lives to the end of the test.
    pf::UserDefaults again("test.pagelayout", defaultsFile_);
    PrintManager next(&again);
    EXPECT_EQ(next.pageSetup(), s);

    // ... and its dialog opens showing that page.
    pf::testing::ModalScript second;
    QString paper, unitsShown;
    bool landscape = false;
    double top = 0;
    // Code 0 cancels: this run only reads the widgets and must not change the set-up.
    second.answer(ZRPrintCommon::kPageLayoutWindowIdentifier, 0, [&](pf::ModalWindow& w) {
        QWidget* d = ZRPrintCommon::pageLayoutDialogOfWindow(w);
        paper = d->findChild<QComboBox*>("pageSizeCombo")->currentText();
        landscape = d->findChild<QRadioButton*>("landscape")->isChecked();
        // The dialog may open in another unit, so points are chosen before the margin is read and
        // compared with 20.
        choosePoints(d->findChild<QComboBox*>("unitCombo"));
        top = d->findChild<QDoubleSpinBox*>("topMargin")->value();
    });
    EXPECT_FALSE(ZRPrintCommon::runPageLayout(next, true));
    EXPECT_EQ(paper, QPageSize(QPageSize::A5).name());
    EXPECT_TRUE(landscape);
    EXPECT_NEAR(top, 20, 0.01);
}

// Two ways to leave the manager alone: cancelling, and accepting with adjust false. In the second,
// runPageLayout still returns true and the callback gets the new page, but the manager keeps the
// old one.
TEST_F(PageLayout, CancelOrNoAdjustLeavesTheManagerAsItWas) {
    PrintManager manager(defaults_.get());
    const auto before = manager.pageSetup();
    struct Case {
        pf::ModalResponse code;
        bool adjust;
        bool accepted;
    };
    for (const Case c : {Case{0, true, false}, Case{pf::ModalResponseOK, false, true}}) {
        pf::testing::ModalScript script;
        script.answer(ZRPrintCommon::kPageLayoutWindowIdentifier, c.code,
                      [](pf::ModalWindow& w) { choose(ZRPrintCommon::pageLayoutDialogOfWindow(w), QPageSize::Legal, true, 50); });
        PrintManager::PageSetup told;
        EXPECT_EQ(ZRPrintCommon::runPageLayout(manager, c.adjust, [&](bool, const PrintManager::PageSetup& s) { told = s; }), c.accepted);
        EXPECT_EQ(manager.pageSetup(), before) << c.code;
        // The callback runs on cancel as well and then carries the unchanged set-up; after OK
        // without adjust it carries the Legal page picked in the dialog.
        EXPECT_EQ(told.paperName, c.accepted ? "Legal" : before.paperName);
    }
    // Neither constructing the manager nor these two runs may write the page set-up key.
    EXPECT_TRUE(defaults_->objectForKey(PrintManager::kPageSetupDefaultsKey).isNil()) << "nothing stored";
}

TEST_F(PageLayout, DamagedStoredPagesGiveTheDefaultPage) {
    PrintManager good(defaults_.get());
    PrintManager::PageSetup s = good.pageSetup();
    s.orientation = Orientation::Landscape;
    ASSERT_TRUE(good.setPageSetup(s));
    const pf::Dictionary stored = defaults_->dictionaryForKey(PrintManager::kPageSetupDefaultsKey);
    ASSERT_FALSE(stored.empty());
    struct Case {
        const char* key;
        pf::Value value;
    };
    // One fault per case: numbers out of range, an unknown orientation, values of the wrong type,
    // and a missing key, which the nil value stands for.
    const Case cases[] = {
        {"leftMargin", pf::Value(-1.0)},       {"paperWidth", pf::Value(1e9)},     {"paperHeight", pf::Value(0.0)},
        {"orientation", pf::Value(7)},         {"topMargin", pf::Value("wide")},   {"paperName", pf::Value(3)},
        {"rightMargin", pf::Value(100000.0)},  {"bottomMargin", pf::Value()},
    };
    for (const auto& c : cases) {
        // Damage goes into a fresh copy of the good dictionary, so a failure points at the one key
        // named in the message.
        pf::Dictionary damaged = stored;
        if (c.value.isNil()) damaged.erase(c.key);
        else damaged[c.key] = c.value;
        defaults_->setObject_forKey(pf::Value(damaged), PrintManager::kPageSetupDefaultsKey);
        PrintManager m(defaults_.get());
        // One bad field rejects the whole stored page: the landscape orientation beside it is not
        // kept either.
        EXPECT_EQ(m.pageSetup(), PrintManager::defaultPageSetup()) << c.key;
        PrintManager::PageSetup bad = s;
        bad.leftMargin = -5;
        // A refused set-up returns false and leaves the current one in place.
        EXPECT_FALSE(m.setPageSetup(bad));
        EXPECT_EQ(m.pageSetup(), PrintManager::defaultPageSetup());
    }
    defaults_->setObject_forKey(pf::Value(stored), PrintManager::kPageSetupDefaultsKey);
    // The undamaged dictionary still loads, which shows that the damage, not the storing, caused
    // the fallback.
    EXPECT_EQ(PrintManager(defaults_.get()).pageSetup(), s);
}

// With no answer scripted, the run must end as a cancel, and the script must record exactly one
// problem instead of hanging the test.
TEST_F(PageLayout, AnUnansweredDialogIsCancelled) {
    PrintManager manager(defaults_.get());
    pf::testing::ModalScript script; // no answer
    EXPECT_FALSE(ZRPrintCommon::runPageLayout(manager, true));
    EXPECT_EQ(script.problems().size(), 1u);
    EXPECT_EQ(manager.pageSetup(), PrintManager::defaultPageSetup());
}

} // namespace
