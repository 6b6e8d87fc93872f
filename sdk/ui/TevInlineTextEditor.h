// TevInlineTextEditor: the field that edits a label in place (a thumbnail's name,
// a section header's title). It keeps the text it started with, so that a
// cancelled edit can put it back.
#pragma once

#include "platform/ui/TextField.h"

class TevInlineTextEditor : public pf::TextField {
public:
    explicit TevInlineTextEditor(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "TevInlineTextEditor"; }
    void beginEditingWithString(const std::string& text);
    const std::string& originalString() const { return original_; }
    std::string string() const { return stringValue(); }
    void setString(const std::string& s) { setStringValue(s); }
    // Puts the text it started with back.
    void cancelEditing() { setStringValue(original_); }
    bool isChanged() const { return stringValue() != original_; }

private:
    std::string original_;
};
