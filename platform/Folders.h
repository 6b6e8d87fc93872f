// Folders: where the platform's standard folder kinds live on this system.
//
// Each kind maps to its XDG or freedesktop counterpart: the XDG_* variables
// of the environment are honoured first, then the user-dirs file of
// xdg-user-dirs ($XDG_CONFIG_HOME/user-dirs.dirs), then the usual fallbacks
// under $HOME. Code asks for a kind and never builds such a folder itself.
// The answer is an absolute path without a trailing slash; the folder is not
// created. An empty string means the system has no such folder.
#pragma once

#include <string>

namespace pf {

enum class FolderKind {
    Library,            // the user's data folder ($XDG_DATA_HOME)
    ApplicationSupport, // application data ($XDG_DATA_HOME)
    Caches,             // $XDG_CACHE_HOME
    Preferences,        // $XDG_CONFIG_HOME
    Pictures,           // XDG_PICTURES_DIR
    Movies,             // XDG_VIDEOS_DIR
    Music,              // XDG_MUSIC_DIR
    Desktop,            // XDG_DESKTOP_DIR
    Documents,          // XDG_DOCUMENTS_DIR
    Downloads,          // XDG_DOWNLOAD_DIR
    Temporary,          // $TMPDIR or /tmp
    Trash,              // the home trash, $XDG_DATA_HOME/Trash
    Runtime,            // $XDG_RUNTIME_DIR, else a private folder under the temporary folder
};

// User: this user's folders. Local: the computer-wide ones (the first entry of
// XDG_DATA_DIRS or XDG_CONFIG_DIRS, /var/cache for caches); kinds that exist
// only per user answer an empty string there.
enum class FolderDomain { User, Local };

std::string folderPath(FolderKind kind, FolderDomain domain = FolderDomain::User);

// The user's home folder ($HOME, else the password database).
std::string homeDirectory();

// A path with a leading "~" or "~/" replaced by the home folder.
std::string expandTilde(const std::string& path);

} // namespace pf
