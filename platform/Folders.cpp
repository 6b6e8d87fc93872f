/*
 * Works out folder paths from environment variables, then, for the user's media, desktop, document
 * and download folders, from user-dirs.dirs, and last from fixed defaults. folderPath picks the
 * rule for each kind and domain, and the helpers above it apply that rule. Nothing is cached, so a
 * change to the environment or the file shows at the next call. Only the fallback for the runtime
 * folder creates anything on disk; the other paths may not exist yet.
 */
#include "platform/Folders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pf {
namespace {

std::string env(const char* name)
{
    // getenv returns null for an unset variable, which must not reach std::string; unset and empty
    // therefore look the same to callers.
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string stripSlash(std::string p)
{
    // Stopping at one character keeps the root "/" from becoming empty.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// An XDG base variable counts only when it holds an absolute path.
std::string baseDir(const char* var, const char* fallbackUnderHome)
{
    std::string v = env(var);
    if (!v.empty() && v.front() == '/')
        return stripSlash(v);
    return homeDirectory() + "/" + fallbackUnderHome;
}

std::string firstOfList(const char* var, const char* fallback)
{
    std::string v = env(var);
    // Without a colon, find gives npos and substr takes the whole value. "/a:/b" gives "/a", while
    // ":/b" gives an empty first entry and so the fallback, not "/b".
    std::string first = v.substr(0, v.find(':'));
    if (first.empty() || first.front() != '/')
        first = fallback;
    return stripSlash(first);
}

// Reads XDG_<NAME>_DIR from user-dirs.dirs: lines like XDG_PICTURES_DIR="$HOME/Pictures".
std::string userDirFromFile(const std::string& key)
{
    std::ifstream in(baseDir("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // Including the "=" in the comparison stops a longer name that begins with key from
        // matching.
        if (line.compare(start, key.size() + 1, key + "=") != 0)
            continue;
        std::string value = line.substr(start + key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With home /home/user, "$HOME/Music" loses its first five characters and becomes
        // /home/user/Music.
        if (value.rfind("$HOME", 0) == 0)
            value = homeDirectory() + value.substr(5);
        else if (value.empty() || value.front() != '/')
            continue; // only absolute or $HOME-relative paths are valid
        // No break here: the last valid line for a key wins, and an invalid later one leaves it in
        // place.
        found = stripSlash(value);
    }
    return found;
}

std::string userDir(const char* key, const char* fallbackName)
{
    std::string v = env(key);
    if (!v.empty() && v.front() == '/')
        return stripSlash(v);
    std::string fromFile = userDirFromFile(key);
    if (!fromFile.empty())
        return fromFile;
    return homeDirectory() + "/" + fallbackName;
}

std::string temporaryDir()
{
    std::string t = env("TMPDIR");
    if (!t.empty() && t.front() == '/')
        return stripSlash(t);
    return "/tmp";
}

} // namespace

std::string homeDirectory()
{
    std::string h = env("HOME");
    if (!h.empty())
        return stripSlash(h);
    // Without HOME, the password database entry of the real user ID supplies the folder.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return stripSlash(pw->pw_dir);
    return "/";
}

std::string expandTilde(const std::string& path)
{
    if (path == "~")
        return homeDirectory();
    // Only the current user's tilde is expanded; "~name/x" comes back unchanged.
    if (path.rfind("~/", 0) == 0)
        return homeDirectory() + path.substr(1);
    return path;
}

std::string folderPath(FolderKind kind, FolderDomain domain)
{
    if (domain == FolderDomain::Local) {
        switch (kind) {
        case FolderKind::Library:
        case FolderKind::ApplicationSupport:
            return firstOfList("XDG_DATA_DIRS", "/usr/local/share");
        case FolderKind::Preferences:
            return firstOfList("XDG_CONFIG_DIRS", "/etc/xdg");
        case FolderKind::Caches:
            return "/var/cache";
        case FolderKind::Temporary:
            return temporaryDir();
        default:
            // Kinds with no machine-wide folder give an empty string, which callers must check
            // for.
            return {};
        }
    }
    switch (kind) {
    case FolderKind::Library:
    case FolderKind::ApplicationSupport:
        return baseDir("XDG_DATA_HOME", ".local/share");
    case FolderKind::Caches:
        return baseDir("XDG_CACHE_HOME", ".cache");
    case FolderKind::Preferences:
        return baseDir("XDG_CONFIG_HOME", ".config");
    case FolderKind::Pictures:
        return userDir("XDG_PICTURES_DIR", "Pictures");
    case FolderKind::Movies:
        return userDir("XDG_VIDEOS_DIR", "Videos");
    case FolderKind::Music:
        return userDir("XDG_MUSIC_DIR", "Music");
    case FolderKind::Desktop:
        return userDir("XDG_DESKTOP_DIR", "Desktop");
    case FolderKind::Documents:
        return userDir("XDG_DOCUMENTS_DIR", "Documents");
    case FolderKind::Downloads:
        return userDir("XDG_DOWNLOAD_DIR", "Downloads");
    case FolderKind::Temporary:
        return temporaryDir();
    case FolderKind::Trash:
        return baseDir("XDG_DATA_HOME", ".local/share") + "/Trash";
    case FolderKind::Runtime: {
        std::string r = env("XDG_RUNTIME_DIR");
        if (!r.empty() && r.front() == '/')
            return stripSlash(r);
        // The user ID in the name keeps users who share a temporary folder apart.
        std::string dir = temporaryDir() + "/lumio-runtime-" + std::to_string(getuid());
        mkdir(dir.c_str(), 0700);
        struct stat st {};
        // mkdir's result is not needed, since the folder may remain from an earlier run. lstat
        // does not follow links, so a link, a plain file or another user's folder under this name
        // gives an empty string.
        if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
            return dir;
        return {};
    }
    }
    return {};
}

} // namespace pf
