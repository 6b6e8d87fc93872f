// TevOldCatalogueFolder: brings a catalogue that earlier builds kept under
// "<data folder>/Application Support/TEVARNE/TEVARNE Lumio 3" to the catalogue
// folder of today, once, at start.
//
// The move never loses the catalogue: a rename when both folders lie on one
// file system; otherwise a copy beside the destination that is compared file by
// file with the original before it takes the destination's name and the
// original goes. When anything fails, or the destination already holds a
// catalogue, the old folder stays where it is and the report says why.
#pragma once

#include <string>

class TevOldCatalogueFolder {
public:
    enum class Outcome { NothingToMove, Moved, LeftInPlace };
    struct Report {
        Outcome outcome = Outcome::NothingToMove;
        std::string oldFolder, newFolder;
        std::string reason; // for LeftInPlace
    };

    // The old place of the catalogue folder in this user's data folder.
    static std::string oldCatalogueFolder();

    // Moves oldFolder to newFolder when oldFolder exists and newFolder holds nothing.
    static Report moveToCurrentPlace(const std::string& oldFolder, const std::string& newFolder);
};
