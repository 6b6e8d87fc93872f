/*
 * Finds installed applications by scanning ".desktop" files, and starts their programs. The
 * searches walk the folders from applicationFolders(), so the order of that list decides which
 * entry comes first. Matching by name goes through entryValue(), while the photo editor search
 * parses each entry itself because it needs several keys at once. To launch, the Exec line is
 * split into arguments, its program is resolved on PATH, and the result goes to the workspace.
 * Nothing is cached between calls: the disk and the environment are read again each time.
 */
#include "sdk/shellparts/TevAppSearch.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"

#include "platform/Workspace.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// A key of the desktop entry's main group; empty when it has none.
std::string entryValue(const std::string& path, const std::string& key)
{
    // A file that can't be opened gives no lines, so it ends in the same empty result as a missing
    // key.
    std::ifstream in(path);
    std::string line;
    bool inMain = false;
    // The "=" is part of the prefix so that only the exact key matches: "Name=" takes "Name=Foo"
    // but not "Name[de]=Foo". The first match wins.
    const std::string prefix = key + "=";
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (inMain && line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    }
    return {};
}

std::string entryName(const std::string& path) { return entryValue(path, "Name"); }

std::string findOnPath(const std::string& program)
{
    // A program given with a slash comes back as it is, without a check that it exists.
    if (program.find('/') != std::string::npos)
        return program;
    const char* env = std::getenv("PATH");
    std::string list = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The bound is <= so that a list ending in ":" is still valid: start then equals size(),
    // substr gives an empty piece, and the loop breaks. For "/usr/bin:/bin", end is 8, the first
    // piece is "/usr/bin", start becomes 9, and "/bin" is the last piece.
    while (start <= list.size()) {
        const std::size_t end = list.find(':', start);
        const std::string d = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!d.empty() && ::access((d + "/" + program).c_str(), X_OK) == 0)
            return d + "/" + program;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    // Empty parts are dropped, so "A;;B;" gives just "A" and "B".
    while (std::getline(in, part, sep))
        if (!part.empty())
            out.push_back(part);
    return out;
}

bool isExecutableFile(const std::string& path)
{
    std::error_code ec;
    // The error_code overload answers false for a missing path instead of throwing. The regular
    // file test matters because access() with X_OK also succeeds on a directory that may be
    // searched.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// The program of an Exec line: its first word, quotes removed, found on PATH.
std::string programOf(const std::string& exec)
{
    std::string word;
    std::size_t i = 0;
    while (i < exec.size() && exec[i] == ' ')
        ++i;
    // Inside quotes, spaces belong to the word and a backslash yields the character after it:
    // "/opt/My App/run" %f gives /opt/My App/run. Without quotes the word ends at the first space,
    // so viewer %F gives viewer.
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            word += exec[i];
        }
    } else {
        while (i < exec.size() && exec[i] != ' ')
            word += exec[i++];
    }
    if (word.empty())
        return {};
    if (word.find('/') != std::string::npos)
        return isExecutableFile(word) ? word : std::string();
    const std::string found = findOnPath(word);
    return !found.empty() && isExecutableFile(found) ? found : std::string();
}

} // namespace

std::vector<TevAppSearch::PhotoEditor> TevAppSearch::searchPhotoEditors()
{
    namespace fs = std::filesystem;
    // An entry has to pass every test on its keys before its program is looked up, which leaves
    // the file system checks for the few that remain.
    std::vector<PhotoEditor> found;
    std::set<std::string> seen;
    for (const auto& folder : applicationFolders()) {
        std::error_code ec;
        std::vector<fs::path> entries;
        // With ec, a folder that can't be opened gives an empty iteration rather than an
        // exception, so absent data folders are simply passed over.
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".desktop")
                entries.push_back(e.path());
        // Directory iteration has no defined order; sorting makes the result repeatable.
        std::sort(entries.begin(), entries.end());
        for (const auto& p : entries) {
            // The file name is recorded before the entry is read, so an entry that is later
            // rejected still hides its namesakes. A user's copy with Hidden=true thus removes the
            // system-wide one from the result.
            if (!seen.insert(p.filename().string()).second)
                continue;
            std::ifstream in(p);
            std::string line, name, exec, type, categories, mime;
            bool inEntry = false, hidden = false;
            while (std::getline(in, line)) {
                // Lines with CRLF endings would otherwise fail the exact comparisons with
                // "[Desktop Entry]" and "true".
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty() && line[0] == '[') {
                    inEntry = line == "[Desktop Entry]";
                    continue;
                }
                if (!inEntry)
                    continue;
                const auto eq = line.find('=');
                if (eq == std::string::npos)
                    continue;
                // Only the first "=" separates, so Exec=env A=1 view keeps "env A=1 view" as its
                // value. When a key is repeated, the last one wins.
                const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
                if (key == "Name")
                    name = value;
                else if (key == "Exec")
                    exec = value;
                else if (key == "Type")
                    type = value;
                else if (key == "Categories")
                    categories = value;
                else if (key == "MimeType")
                    mime = value;
                else if ((key == "Hidden" || key == "NoDisplay") && value == "true")
                    hidden = true;
            }
            const auto cats = split(categories, ';');
            // Compares whole categories, so a longer name that merely contains "RasterGraphics"
            // doesn't count.
            const bool editor = std::find(cats.begin(), cats.end(), "RasterGraphics") != cats.end();
            const bool opensImages = mime.find("image/") != std::string::npos;
            if (type != "Application" || hidden || !editor || !opensImages || name.empty())
                continue;
            const std::string program = programOf(exec);
            if (!program.empty())
                found.push_back({p.string(), name, program});
        }
    }
    return found;
}

std::vector<std::string> TevAppSearch::applicationFolders()
{
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    // The temporary string behind c_str() lives until the end of this statement, long enough for
    // std::string to copy it. A variable set to the empty string counts as unset.
    folders.push_back(std::string(home && *home ? home : (pf::homeDirectory() + "/.local/share").c_str()) +
                      "/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // Walks the list as findOnPath() does. "/a::/b" adds "/a/applications" and "/b/applications";
    // whether they exist is left to the callers.
    while (start <= list.size()) {
        const std::size_t end = list.find(':', start);
        const std::string d = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!d.empty())
            folders.push_back(d + "/applications");
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> TevAppSearch::searchApplicationNamed(const std::string& name, bool prefix)
{
    std::vector<std::string> found;
    std::set<std::string> seen;
    pf::FileManager fm;
    for (const auto& folder : applicationFolders()) {
        auto entries = fm.contentsOfDirectoryAtPath(folder);
        if (!entries)
            continue;
        for (const auto& e : entries.value()) {
            // 8 is the length of ".desktop". The size test must come first: for a shorter name,
            // e.size() - 8 would wrap around to a huge position and compare() would throw.
            if (e.size() < 8 || e.compare(e.size() - 8, 8, ".desktop") != 0 || seen.count(e))
                continue;
            const std::string n = entryName(folder + "/" + e);
            if (n == name || (prefix && n.compare(0, name.size(), name) == 0)) {
                seen.insert(e); // an entry of an earlier folder hides a later one of the same file name
                found.push_back(folder + "/" + e);
            }
        }
    }
    return found;
}

std::vector<std::string> TevAppSearch::searchKA2() { return searchApplicationNamed("TEVARNE Atrel 2"); }
std::vector<std::string> TevAppSearch::searchKL2() { return searchApplicationNamed("TEVARNE Lumio 2"); }
std::vector<std::string> TevAppSearch::searchKV2() { return searchApplicationNamed("TEVARNE Vistra 2"); }
// Keeps only the entry paths of searchPhotoEditors(), in the same order, at the cost of its full
// scan.
std::vector<std::string> TevAppSearch::searchPhotoShop()
{
    std::vector<std::string> entries;
    for (const auto& e : searchPhotoEditors())
        entries.push_back(e.entry);
    return entries;
}

std::vector<std::string> TevAppSearch::searchAGPSUtility() { return searchApplicationNamed("TEVARNE GPS Assist"); }

std::string TevAppSearch::entryWithID(const std::string& desktopID)
{
    // The ID is a bare file name without ".desktop"; refusing a slash keeps the lookup directly
    // inside the application folders.
    if (desktopID.empty() || desktopID.find('/') != std::string::npos)
        return {};
    for (const auto& folder : applicationFolders()) {
        const std::string path = folder + "/" + desktopID + ".desktop";
        if (::access(path.c_str(), R_OK) == 0)
            return path;
    }
    return {};
}

std::vector<std::string> TevAppSearch::execArgumentsOfEntry(const std::string& entryPath)
{
    const std::string exec = entryValue(entryPath, "Exec");
    std::vector<std::string> argv;
    std::string word;
    // inWord is kept apart from word being empty so that a quoted "" still yields an empty
    // argument. For view "a b" 50%% %F the result is view, a b and 50%: the lone %F never sets
    // inWord, so it leaves no argument behind.
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < exec.size())
                word += exec[++i];
            else
                word += c;
            continue;
        }
        if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                argv.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            // Field codes stand for files and addresses; none is passed.
            if (exec[++i] == '%') {
                word += '%';
                inWord = true;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        argv.push_back(word);
    // findOnPath() answers empty for an unknown bare name. The whole vector is then cleared, so
    // callers need only test for an empty result.
    if (!argv.empty())
        argv.front() = findOnPath(argv.front());
    if (!argv.empty() && argv.front().empty())
        argv.clear();
    return argv;
}

pf::Result<pid_t> TevAppSearch::launchEntry(const std::string& entryPath)
{
    auto argv = execArgumentsOfEntry(entryPath);
    if (argv.empty())
        return pf::Error{ENOENT, "no program in " + entryPath};
    // The launcher takes the program and its arguments separately, so the first element is copied
    // out before it is erased.
    const std::string program = argv.front();
    argv.erase(argv.begin());
    return pf::Workspace::sharedWorkspace().launchApplicationAtPath(program, argv);
}
