/*
 * A last-in, first-out list of shared view states whose back is the deepest level; null is refused
 * on push and replace, and popping an empty stack answers null.
 */
#include "app/browse/TevDocumentViewStateStack.h"

void TevDocumentViewStateStack::pushState(const TevDocumentViewStateRef& s) {
    if (locked_ || !s) return;
    states_.push_back(s);
}

TevDocumentViewStateRef TevDocumentViewStateStack::popState() {
    if (states_.empty()) return nullptr;
    auto last = states_.back();
    if (!locked_) states_.pop_back();
    return last;
}

void TevDocumentViewStateStack::replaceLastState(const TevDocumentViewStateRef& s) {
    if (!s || states_.empty() || locked_) return;
    states_.back() = s;
}

void TevDocumentViewStateStack::clear() {
    if (!locked_) states_.clear();
}
