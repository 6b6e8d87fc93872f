// Pieces shared by the browse window's source files; not for other modules.
#pragma once

#include <string>

namespace zrbrows {

// The English text of an ID ("_NG_" when the table lacks it).
std::string text(const std::string& id);

} // namespace zrbrows
