// Pieces shared by the browse window's source files; not for other modules.
#pragma once

#include "platform/ui/View.h"

#include <string>

namespace zrbrows {

// The English text of an ID ("_NG_" when the table lacks it).
std::string text(const std::string& id);
// For a movie file while the movie support cannot be loaded: the alert that says so
// for that file; empty otherwise.
std::string missingMovieSupportText(const std::string& path);
// A view in a window and not hidden, itself or by an ancestor.
inline bool isOnScreen(const pf::View* v) { return v && v->window() && !v->isHiddenOrHasHiddenAncestor(); }

} // namespace zrbrows
