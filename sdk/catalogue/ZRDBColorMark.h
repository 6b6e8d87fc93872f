// ZRDBColorMark: the three colour marks and the marks of file paths.
//
// Marks are numbered 1 to 3, each with a colour and an identifier (its name);
// 0 means "no mark". A path has at most one mark. Marks are kept in the
// catalogue and need the library to be open.
#pragma once

#include "platform/Object.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ZRDBColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    friend bool operator==(const ZRDBColor&, const ZRDBColor&) = default;
};

class ZRDBColorMark : public pf::Object {
public:
    // Mark 1, 2 or 3; null for any other number or when the catalogue cannot give it.
    static std::shared_ptr<ZRDBColorMark> colorMarkWhich(int which);
    static std::vector<std::shared_ptr<ZRDBColorMark>> colorMarks();
    // The colours of marks 1 to 3, read once for the open catalogue and again after a
    // colour change; nullopt when no catalogue is open. Cheap enough for drawing.
    static std::optional<std::array<ZRDBColor, 3>> markColors();
    static void forgetMarkColors();

    // 1, 2 or 3, or 0 when the path has no mark.
    static int markNumForPath(const std::string& path);
    // Gives the paths mark `which` (0 removes their marks); one write for all.
    static bool mark_which(const std::vector<std::string>& paths, int which);
    static bool removeMark(const std::vector<std::string>& paths);
    // Moves the marks of oldPaths[i] to newPaths[i].
    static bool updatePaths_with(const std::vector<std::string>& oldPaths, const std::vector<std::string>& newPaths);
    // Moves the marks of every path below a folder to the same place below the new folder.
    static bool changeDirPathInAllColorMark_newPath(const std::string& oldDir, const std::string& newDir);

    std::string className() const override { return "ZRDBColorMark"; }
    int which() const { return which_; }
    const ZRDBColor& color() const { return color_; }
    const std::string& identifier() const { return identifier_; }
    // The marked paths, sorted, and those whose files no longer exist.
    std::vector<std::string> paths() const;
    std::vector<std::string> deadLinkFiles() const;
    // Drops the paths that carry this mark (other marks stay).
    bool removePaths(const std::vector<std::string>& paths);
    // Change the mark's colour and name in the catalogue; the object follows on success.
    bool setColor(const ZRDBColor& color);
    bool setIdentifier(const std::string& identifier);

    ZRDBColorMark(int which, ZRDBColor color, std::string identifier)
        : which_(which), color_(color), identifier_(std::move(identifier)) {}

private:
    int which_;
    ZRDBColor color_;
    std::string identifier_;
};
