// Small utilities of the shell: the colour-mark palette, the main thread's
// record and the colour panel's close.
#pragma once

#include "platform/ui/Color.h"

#include <string>
#include <vector>

// The palette that colour marks take their colours from, in menu order:
// red, orange, yellow, green, blue, purple, grey.
std::vector<pf::Color> ZRUtilsGetColorMarkColors();

// Records the calling thread as the main thread; ZRUtilsIsMainThread answers
// whether the caller is that thread (NO before anyone recorded one).
void ZRUtilsSetMainThread();
bool ZRUtilsIsMainThread();

// Closes the shared colour panel when one was opened.
void ZRUtilsCloseColorPanel();

// How many of this user's processes run the program of the desktop entry whose
// ID is bundleID (its Exec's program, links resolved); 0 when there is no entry.
int ZRUtilsCountOfRunningApplicationWithBundleID(const std::string& bundleID);
