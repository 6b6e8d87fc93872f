// The search of installed photo editors in the desktop entries.
#include "libraries/optiondialog/ZRPhotoshopSearcher.h"

#include "sdk/shellparts/TevAppSearch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        if (!part.empty()) out.push_back(part);
    return out;
}

bool isExecutableFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// The program of an Exec line: its first word, quotes removed, found on PATH.
std::string programOf(const std::string& exec) {
    std::string word;
    std::size_t i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            word += exec[i];
        }
    } else {
        while (i < exec.size() && exec[i] != ' ') word += exec[i++];
    }
    if (word.empty()) return {};
    if (word.find('/') != std::string::npos) return isExecutableFile(word) ? word : std::string();
    const char* path = std::getenv("PATH");
    for (const auto& dir : split(path ? path : "/usr/bin:/bin", ':'))
        if (isExecutableFile(dir + "/" + word)) return dir + "/" + word;
    return {};
}

} // namespace

pf::Array ZRPhotoshopSearcher::searchPhotoshop() {
    pf::Array found;
    std::set<std::string> seen;
    for (const auto& folder : TevAppSearch::applicationFolders()) {
        std::error_code ec;
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".desktop") entries.push_back(e.path());
        std::sort(entries.begin(), entries.end());
        for (const auto& p : entries) {
            if (!seen.insert(p.filename().string()).second) continue;
            std::ifstream in(p);
            std::string line, name, exec, type, categories, mime;
            bool inEntry = false, hidden = false;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty() && line[0] == '[') {
                    inEntry = line == "[Desktop Entry]";
                    continue;
                }
                if (!inEntry) continue;
                const auto eq = line.find('=');
                if (eq == std::string::npos) continue;
                const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
                if (key == "Name") name = value;
                else if (key == "Exec") exec = value;
                else if (key == "Type") type = value;
                else if (key == "Categories") categories = value;
                else if (key == "MimeType") mime = value;
                else if ((key == "Hidden" || key == "NoDisplay") && value == "true") hidden = true;
            }
            const auto cats = split(categories, ';');
            const bool editor = std::find(cats.begin(), cats.end(), "RasterGraphics") != cats.end();
            const bool opensImages = mime.find("image/") != std::string::npos;
            if (type != "Application" || hidden || !editor || !opensImages || name.empty()) continue;
            const std::string program = programOf(exec);
            if (program.empty()) continue;
            found.push_back(pf::Value(pf::Dictionary{{"name", pf::Value(name)}, {"path", pf::Value(program)}}));
        }
    }
    return found;
}
