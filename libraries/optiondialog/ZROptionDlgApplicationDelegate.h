// ZROptionDlgApplicationDelegate: what the preferences dialog asks of the
// application delegate (the skin switch and the catalogue move).
#pragma once

#include <optional>
#include <string>

// What the dialog asks of the application delegate.
class ZROptionDlgApplicationDelegate {
public:
    virtual ~ZROptionDlgApplicationDelegate() = default;
    // Switches the application's skin to "tsb" or "tsb2" at once.
    virtual void skinChangeTo(const std::string& designName) = 0;
    // Moves the catalogue to the folder now stored under "TevUDDBDirectory";
    // oldFolder is the folder left behind, nullopt to use the catalogue found there.
    virtual void moveDBLocation(const std::optional<std::string>& oldFolder) = 0;
};
