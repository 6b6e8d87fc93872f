// FreeName: a name for a new item of a folder that no item has yet, in this one place.
//
// A taken name is numbered "<stem><separator><n><extension>" for n = firstNumber,
// firstNumber + 1, ... (attempts numbers at the most). The extension is what follows
// the last dot of a name that does not start with it; a rule that keeps no extension
// (folders) puts the number at the end. Callers differ only in the rule: "IMG_1.JPG"
// becomes "IMG_1_1.JPG" under the default, "x 2.jpg" under {" ", 2}, "x-2.jpg" under {"-", 2}.
//
// A name counts as taken when any item has it (a dangling symbolic link included).
// Looking first and making the item later can lose a race with another writer:
// claimFreeName makes the item itself and moves on only when the name was taken meanwhile.
#pragma once

#include "platform/Result.h"

#include <functional>
#include <string>

namespace pf {

struct FreeNameRule {
    std::string separator = "_";
    long firstNumber = 1;
    long attempts = 10000;
    bool numberBeforeExtension = true;
};

// name numbered n under rule (no check of the folder).
std::string numberedName(const std::string& name, long n, const FreeNameRule& rule = {});

// The name itself when no item of folder has it, else the first free numbered one;
// empty when every attempt is taken.
std::string freeNameInFolder(const std::string& folder, const std::string& name, const FreeNameRule& rule = {});

// Makes an item in folder under name, else under the numbered names in turn: claim
// makes the item at the path it is given and answers EEXIST when the name is taken,
// which moves on to the next. Answers the path claimed, or claim's first other failure;
// EEXIST when every attempt was taken.
Result<std::string> claimFreeName(const std::string& folder, const std::string& name, const FreeNameRule& rule,
                                  const std::function<Status(const std::string& path)>& claim);

// claimFreeName with an empty regular file made at the name (mode less the umask).
Result<std::string> claimFreeFile(const std::string& folder, const std::string& name, const FreeNameRule& rule,
                                  unsigned mode = 0644);

} // namespace pf
