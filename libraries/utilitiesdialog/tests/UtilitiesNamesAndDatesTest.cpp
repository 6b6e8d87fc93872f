// The utility dialogs' own arithmetic (dates moved by an offset), and a file dialog
// opened without file work, which changes nothing.
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileOperations.h"

#include "platform/RunLoop.h"
#include "platform/testing/ModalScript.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Checks the date shift as plain arithmetic against a table of expected results, then opens the
// file dialogs with no file work set. In that state a dialog must give up before showing a window,
// so the scripts have no answers and the picture must still be there afterwards.
TEST(UtilitiesDates, ShiftingCrossesDaysMonthsAndYears) {
    struct Case {
        ZRExifDateTime from;
        long long seconds;
        ZRExifDateTime to;
    };
    // The cases step over a boundary where they can: 23:30 on 31 December plus 3600 seconds is
    // 00:30 in the next year, and going back from 1 March lands on the 29th in 2024, a leap year,
    // but on the 28th in 2023.
    const Case cases[] = {
        {{2024, 12, 31, 23, 30, 0, {}}, 3600, {2025, 1, 1, 0, 30, 0, {}}},
        {{2024, 3, 1, 0, 0, 0, {}}, -1, {2024, 2, 29, 23, 59, 59, {}}},
        {{2023, 3, 1, 0, 0, 0, {}}, -86400, {2023, 2, 28, 0, 0, 0, {}}},
        {{2020, 6, 15, 12, 0, 0, {}}, 10 * 86400LL + 3 * 3600 + 60, {2020, 6, 25, 15, 1, 0, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ZRUtilitiesShiftDate(c.from, c.seconds), c.to) << c.from.year << "-" << c.from.month;
}

TEST(UtilitiesWork, AFileDialogWithoutItsWorkOpensNothingAndChangesNothing) {
    pf::RunLoop::ensureApplication();
    auto loaded = ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc");
    ASSERT_TRUE(loaded.ok()) << loaded.errorMessage();
    ZRUtilitiesFileDialogsInstall();
    char pattern[] = "/tmp/zrutilwork-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern, file = dir + "/a.jpg";
    std::ofstream(file) << "picture";
    for (int type : {4, 5, 6, 9, 10}) {
        ZRUtilitiesDialog dialog;
        ASSERT_TRUE(dialog.loadDialogType(type));
        // Both the single path and the list are set, so that no type can stay closed merely for
        // want of a file.
        dialog.setPath(file);
        dialog.setPathArray({file});
        pf::testing::ModalScript script;
        EXPECT_FALSE(dialog.showDialog()) << type;
        EXPECT_TRUE(script.answeredWindows().empty()) << type;
        EXPECT_TRUE(fs::exists(file)) << type;
    }
    KVRenameDialog rename;
    rename.setOriginalPaths({file});
    pf::testing::ModalScript script;
    EXPECT_EQ(rename.show(), 0);
    // Calling the work directly, past the window, has to fail as well.
    EXPECT_FALSE(rename.rename());
    EXPECT_TRUE(script.answeredWindows().empty());
    EXPECT_TRUE(fs::exists(file));
    fs::remove_all(dir);
}
