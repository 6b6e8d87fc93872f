/*
 * Independent helpers for the shell: a fixed palette, a record of the main thread, the closing of
 * the colour panel and a count of running processes. Only the thread pair depends on order, as
 * ZRUtilsSetMainThread has to run first.
 */
#include "sdk/shellparts/ZRUtilsShell.h"

#include "platform/FileManager.h"
#include "platform/Workspace.h"
#include "platform/ui/ColorPanel.h"
#include "sdk/shellparts/TevAppSearch.h"

#include <atomic>
#include <thread>

std::vector<pf::Color> ZRUtilsGetColorMarkColors()
{
    return {
        pf::Color::fromRGB(0xe0403a), pf::Color::fromRGB(0xf39c2b), pf::Color::fromRGB(0xf2d33a),
        pf::Color::fromRGB(0x52b84a), pf::Color::fromRGB(0x3a7de0), pf::Color::fromRGB(0x9a5ccc),
        pf::Color::fromRGB(0x9a9a9a),
    };
}

namespace {
std::atomic<bool> gRecorded{false};
std::thread::id gMainThread;
} // namespace

void ZRUtilsSetMainThread()
{
    // The ID is written before the atomic flag, so a thread that sees the flag set by the first
    // call also sees the complete ID.
    gMainThread = std::this_thread::get_id();
    gRecorded = true;
}

bool ZRUtilsIsMainThread() { return gRecorded && std::this_thread::get_id() == gMainThread; }

void ZRUtilsCloseColorPanel()
{
    if (pf::ColorPanel::sharedColorPanelExists())
        pf::ColorPanel::sharedColorPanel().close();
}

int ZRUtilsCountOfRunningApplicationWithBundleID(const std::string& bundleID)
{
    const std::string entry = TevAppSearch::entryWithID(bundleID);
    if (entry.empty())
        return 0;
    const auto argv = TevAppSearch::execArgumentsOfEntry(entry);
    if (argv.empty())
        return 0;
    // Paths are compared as exact text below, so a link to the program has to be resolved first.
    const std::string program = pf::FileManager::canonicalPath(argv.front());
    int count = 0;
    for (const auto& app : pf::Workspace::sharedWorkspace().runningApplications())
        if (app.executablePath == program)
            ++count;
    return count;
}
