// Pieces shared by the browse window's source files; not for other modules.
#pragma once

#include "sdk/ui/TevKV3LayoutManager.h"

#include <string>

namespace zrbrows {

// The English text of an ID ("_NG_" when the table lacks it).
std::string text(const std::string& id);

// Lays out the main area: navigation area along the top at its own height,
// control area along the bottom at its own height, the document area between
// them (down to the bottom while the control area is hidden); scroll views in
// the document area fill it.
class MainAreaLayoutManager : public TevKV3LayoutManager {
public:
    pf::View* control = nullptr;
    pf::View* navigation = nullptr;
    pf::View* document = nullptr;
    void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>&, pf::View& parent) override;
};

} // namespace zrbrows
