// TevDocumentViewState, TevDocumentViewStateStack: how one level of the browse
// window's data-source stack was shown (scroll position, selected thumbnails as
// permanent links, split type), kept while a deeper level covers it.
//
// The stack's lock flag, while set, makes push, the removal part of pop, replace
// and clear do nothing (pop still answers the last state).
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>
#include <vector>

class TevDocumentViewState : public pf::Object {
public:
    std::string className() const override { return "TevDocumentViewState"; }
    pf::Rect visibleRect() const { return visibleRect_; }
    void setVisibleRect(const pf::Rect& r) { visibleRect_ = r; }
    // TevThumbPermanentLink objects of the selected thumbnails; nil when none were taken.
    const pf::Value& selectedThumbPermLinks() const { return links_; }
    void setSelectedThumbPermLinks(pf::Value links) { links_ = std::move(links); }
    long splitType() const { return splitType_; }
    void setSplitType(long t) { splitType_ = t; }

private:
    pf::Rect visibleRect_;
    pf::Value links_;
    long splitType_ = -1;
};

using TevDocumentViewStateRef = std::shared_ptr<TevDocumentViewState>;

class TevDocumentViewStateStack : public pf::Object {
public:
    std::string className() const override { return "TevDocumentViewStateStack"; }
    void pushState(const TevDocumentViewStateRef& s);
    TevDocumentViewStateRef popState();
    TevDocumentViewStateRef lastState() const { return states_.empty() ? nullptr : states_.back(); }
    void replaceLastState(const TevDocumentViewStateRef& s);
    std::size_t count() const { return states_.size(); }
    void clear();
    const std::vector<TevDocumentViewStateRef>& stateArray() const { return states_; }
    void setStateArray(std::vector<TevDocumentViewStateRef> a) { states_ = std::move(a); }
    bool lockState() const { return locked_; }
    void setLockState(bool on) { locked_ = on; }

private:
    std::vector<TevDocumentViewStateRef> states_;
    bool locked_ = false;
};
