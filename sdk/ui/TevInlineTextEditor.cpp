/*
 * Sets up a bordered, editable field and records the starting text before showing it, for later
 * comparison or restoring.
 */
#include "sdk/ui/TevInlineTextEditor.h"

TevInlineTextEditor::TevInlineTextEditor(const pf::Rect& frame) : TextField(frame) {
    setEditable(true);
    setBezeled(false);
    setBordered(true);
}

void TevInlineTextEditor::beginEditingWithString(const std::string& text) {
    original_ = text;
    setStringValue(text);
}
