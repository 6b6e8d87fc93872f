// The search of installed photo editors in the desktop entries.
#include "libraries/optiondialog/ZRPhotoshopSearcher.h"

#include "sdk/shellparts/TevAppSearch.h"

pf::Array ZRPhotoshopSearcher::searchPhotoshop() {
    pf::Array found;
    for (const auto& e : TevAppSearch::searchPhotoEditors())
        found.push_back(pf::Value(pf::Dictionary{{"name", pf::Value(e.name)}, {"path", pf::Value(e.program)}}));
    return found;
}
