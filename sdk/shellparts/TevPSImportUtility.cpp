/*
 * Hands raw files to an image editor, through a plug-in package's program if one is usable and
 * directly otherwise. The editor, photoshopPath_, may be a package folder, a .desktop entry or a
 * plain executable, and version lookup and launching each branch on that kind.
 * isHighResRawPluginUsable must succeed before the plug-in is launched, because its folder search
 * is what records the package in psImportPath_. Failures come back as empty strings, empty lists
 * or false.
 */
#include "sdk/shellparts/TevPSImportUtility.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/Workspace.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/shellparts/TevAppSearch.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// The search starts at depth 0, so folders up to 16 levels below the start are still read.
constexpr int kMaxSearchDepth = 16;

// lstat reports a link as a link, so linked folders answer false and the plug-in search cannot run
// in circles through them.
bool isDirectoryNoFollow(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Follows links, unlike the folder test. The regular-file check matters because directories
// usually carry the execute bit too.
bool isExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    // The length test comes first because the unsigned subtraction would wrap for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The Info.plist of a package folder (at its top or in "Contents"), read without following a link.
pf::Dictionary infoOfPackage(const std::string& folder)
{
    for (const char* place : {"/Info.plist", "/Contents/Info.plist"}) {
        const std::string file = folder + place;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        auto read = pf::PropertyList::readFromFile(file);
        if (read.ok() && read.value().isDictionary())
            return read.value().dictionaryValue();
        // The first Info.plist present decides: if it cannot be read as a dictionary, the other
        // place is not tried.
        return {};
    }
    return {};
}

// Asks only whether an Info.plist is there, not whether it can be read, so a folder with a broken
// one still counts as a package and is not searched.
bool isPackage(const std::string& folder)
{
    for (const char* place : {"/Info.plist", "/Contents/Info.plist"}) {
        struct stat st {};
        if (::lstat((folder + place).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return true;
    }
    return false;
}

std::string stringOf(const pf::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    // A missing key and a value of another type both give an empty string.
    return it != d.end() && it->second.isString() ? it->second.stringValue() : std::string();
}

// The program of a package folder: CFBundleExecutable, else the folder's own name.
std::string programOfPackage(const std::string& folder)
{
    std::string name = stringOf(infoOfPackage(folder), "CFBundleExecutable");
    if (name.empty())
        name = pf::FileManager::stringByDeletingPathExtension(pf::FileManager::lastPathComponent(folder));
    // The name must be a single path component, so that the program lies directly in one of the
    // two folders tried below. Without the key, "/opt/Foo.plugin" gives "Foo" and tries
    // "/opt/Foo.plugin/Foo" first, then "/opt/Foo.plugin/Contents/MacOS/Foo".
    if (name.find('/') != std::string::npos || name == "..")
        return {};
    for (const std::string& candidate : {folder + "/" + name, folder + "/Contents/MacOS/" + name})
        if (isExecutableFile(candidate))
            return candidate;
    return {};
}

// Splits at the dots into numbers so that vectors compare part by part: "12.10" gives {12, 10},
// which is above {12, 9}, though as text it would sort below. A part that does not start with a
// number becomes 0.
std::vector<int> versionParts(const std::string& version)
{
    std::vector<int> parts;
    std::stringstream in(version);
    std::string part;
    while (std::getline(in, part, '.'))
        parts.push_back(std::atoi(part.c_str()));
    return parts;
}

// The newest release of the entry's AppStream metainfo, in the XDG data folders.
std::string newestReleaseOfEntry(const std::string& entryPath)
{
    // The entry's base name is the metainfo name: "org.demo.Editor.desktop" leads to files such as
    // "metainfo/org.demo.Editor.metainfo.xml" in each data folder.
    const std::string id = pf::FileManager::stringByDeletingPathExtension(pf::FileManager::lastPathComponent(entryPath));
    std::vector<std::string> dataDirs {pf::folderPath(pf::FolderKind::ApplicationSupport)};
    std::stringstream dirs(std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "/usr/local/share:/usr/share");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty())
            dataDirs.push_back(d);
    // Captures the version attribute in either kind of quotes. The word boundary keeps the
    // enclosing "<releases>" element from matching.
    static const std::regex release(R"(<release\b[^>]*\bversion\s*=\s*["']([^"']+)["'])");
    for (const auto& dir : dataDirs)
        for (const char* suffix : {".metainfo.xml", ".appdata.xml"})
            for (const char* sub : {"/metainfo/", "/appdata/"}) {
                std::ifstream in(dir + sub + id + suffix);
                if (!in)
                    continue;
                std::stringstream text;
                text << in.rdbuf();
                const std::string xml = text.str();
                std::string newest;
                for (std::sregex_iterator it(xml.begin(), xml.end(), release), end; it != end; ++it) {
                    const std::string v = (*it)[1].str();
                    // Releases may stand in any order in the file, so all are compared; of equal
                    // versions the first stays.
                    if (newest.empty() || versionParts(v) > versionParts(newest))
                        newest = v;
                }
                // The first file that names a release settles the answer; later folders are not
                // compared with it.
                if (!newest.empty())
                    return newest;
            }
    return {};
}

} // namespace

// A plain executable has no version source here and gives an empty string, which
// isCompatibleVersion takes as not compatible.
std::string TevPSImportUtility::editorVersion() const
{
    if (photoshopPath_.empty())
        return {};
    if (isDirectoryNoFollow(photoshopPath_))
        return stringOf(infoOfPackage(photoshopPath_), "CFBundleVersion");
    if (endsWith(photoshopPath_, ".desktop"))
        return newestReleaseOfEntry(photoshopPath_);
    return {};
}

bool TevPSImportUtility::isCompatibleVersion() const
{
    const std::string version = editorVersion();
    if (version.empty())
        return false;
    // Only the digits before the first dot count: "12.1" gives 12 and passes, "11.9" gives 11 and
    // fails, and "CC 12" is refused for its letters. Without a dot the whole string is the major
    // version.
    const std::string major = version.substr(0, version.find('.'));
    if (major.empty() || !std::all_of(major.begin(), major.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::atol(major.c_str()) > 11;
}

std::vector<std::string> TevPSImportUtility::pluginFolderArray() const
{
    // A package installs into /usr/share, which is seldom the first entry.
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::vector<std::string> out;
    // Relative entries are skipped, as the XDG base directory rules ask.
    for (std::string d; std::getline(list, d, ':');)
        if (!d.empty() && d.front() == '/')
            out.push_back(d + "/" + TevVendorName + "/" + TevApplicationName);
    return out;
}

bool TevPSImportUtility::isPluginInstalledInDirectory(const std::string& folder) { return searchDirectory(folder, 0); }

// Searches depth first and stops at the first package with the plug-in's identifier, recording its
// path in psImportPath_. An unreadable folder counts as holding nothing.
bool TevPSImportUtility::searchDirectory(const std::string& folder, int depth)
{
    if (depth > kMaxSearchDepth)
        return false;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    // The names are collected and the folder closed before going deeper, so only one directory
    // handle is open at a time however deep the search goes.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir))
        if (std::string n = e->d_name; n != "." && n != "..")
            names.push_back(n);
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the same package win on each run when several
    // match.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string path = folder + "/" + name;
        if (!isDirectoryNoFollow(path))
            continue;
        if (isPackage(path)) {
            if (stringOf(infoOfPackage(path), "CFBundleIdentifier") == kPluginBundleIdentifier) {
                psImportPath_ = path;
                return true;
            }
            continue; // another package: not looked into
        }
        if (searchDirectory(path, depth + 1))
            return true;
    }
    return false;
}

bool TevPSImportUtility::isHighResRawPluginUsable()
{
    struct utsname u {};
    if (::uname(&u) != 0 || std::string(u.machine) != "x86_64")
        return false;
    // Checked before the folders are walked, so an unsuitable editor costs no search.
    if (!isCompatibleVersion())
        return false;
    for (const auto& folder : pluginFolderArray())
        if (isPluginInstalledInDirectory(folder))
            return true;
    return false;
}

// The first element is the program and the rest are its own arguments. An empty list means that no
// command could be found for the editor.
std::vector<std::string> TevPSImportUtility::editorArguments() const
{
    if (photoshopPath_.empty())
        return {};
    if (endsWith(photoshopPath_, ".desktop"))
        return TevAppSearch::execArgumentsOfEntry(photoshopPath_);
    if (isDirectoryNoFollow(photoshopPath_)) {
        const std::string program = programOfPackage(photoshopPath_);
        return program.empty() ? std::vector<std::string> {} : std::vector<std::string> {program};
    }
    return isExecutableFile(photoshopPath_) ? std::vector<std::string> {photoshopPath_} : std::vector<std::string> {};
}

bool TevPSImportUtility::openHighResRawFilePluginWithFileArray(const std::vector<std::string>& files)
{
    const std::string program = psImportPath_.empty() ? std::string() : programOfPackage(psImportPath_);
    const std::vector<std::string> editor = editorArguments();
    if (program.empty() || editor.empty())
        return false;
    std::vector<std::string> args;
    // Each word of the editor's command gets its own "--editor". For {"ed", "-n"} and the file
    // "a.raw" the arguments are: --editor ed --editor -n -- a.raw.
    for (const auto& a : editor)
        args.insert(args.end(), {"--editor", a});
    // Conventional end of options, so that a file name starting with a dash is still read as a
    // file.
    args.push_back("--");
    args.insert(args.end(), files.begin(), files.end());
    return pf::Workspace::sharedWorkspace().launchApplicationAtPath(program, args).ok();
}

void TevPSImportUtility::openHighResRawFileInArray(const std::vector<std::string>& files)
{
    if (files.empty())
        return;
    // The order matters: the usability check fills psImportPath_, which the launch then reads. If
    // either fails, the files go to the editor itself.
    if (isHighResRawPluginUsable() && openHighResRawFilePluginWithFileArray(files))
        return;
    const std::vector<std::string> editor = editorArguments();
    auto& ws = pf::Workspace::sharedWorkspace();
    for (const auto& file : files) {
        // Without a command of its own, the editor's path goes to the workspace together with the
        // file.
        if (editor.empty()) {
            (void)ws.openFile_withApplication(file, photoshopPath_);
            continue;
        }
        // Each file gets its own launch, after the editor's fixed arguments: {"ed", "-n"} with
        // "a.raw" starts ed with -n a.raw. Skipping the first element is valid because the empty
        // list was handled above.
        std::vector<std::string> args(editor.begin() + 1, editor.end());
        args.push_back(file);
        (void)ws.launchApplicationAtPath(editor.front(), args);
    }
}
