// TevSectionHeaderView: the collapsible header of a section: a skinned plate with
// a disclosure image (skin stage "_BTN_OPEN" / "_BTN_CLOSE"), a text label and a
// user object. A click on the disclosure area, or setExpanded, changes the state
// and tells the delegate (not retained) sectionHeaderExpandedChanged.
#pragma once

#include "platform/Value.h"
#include "platform/ui/TextField.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinImageComposer.h"

class TevSectionHeaderView;

class TevSectionHeaderViewDelegate {
public:
    virtual ~TevSectionHeaderViewDelegate() = default;
    virtual void sectionHeaderExpandedChanged(TevSectionHeaderView&) {}
    virtual void sectionHeaderEditedLabel(TevSectionHeaderView&) {}
    // The context menu of a right click on the header; null for its own.
    virtual std::shared_ptr<pf::Menu> sectionHeader_needMenuForEvent(TevSectionHeaderView&, const pf::Event&) { return nullptr; }
};

class TevSectionHeaderView : public TevKV3View, public pf::TextFieldDelegate {
public:
    explicit TevSectionHeaderView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "TevSectionHeaderView"; }
    bool isFlipped() const override { return true; }

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool on);
    TevSectionHeaderViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TevSectionHeaderViewDelegate* d) { delegate_ = d; }
    const pf::Value& userObject() const { return user_; }
    void setUserObject(pf::Value v) { user_ = std::move(v); }
    void setSkinText(bool on) { skinText_ = on; }
    // The label, made at a frame of the header.
    std::shared_ptr<pf::TextField> createTextLabelWithFrame(const pf::Rect& frame);
    const std::shared_ptr<pf::TextField>& textLabel() const { return label_; }
    // Fits the label to its text (never past the header's right edge, keeping its
    // left edge); option 1 also fits the header's height to the label. Answers the
    // label's new size.
    pf::Size fitSizeWithOptions(unsigned options);
    void setEditableLabel(bool on);
    // The disclosure image: key plus the open/close stage.
    void setDisclosureSkinKey(const std::string& key) { disclosureKey_ = key; setNeedsDisplay(); }
    const std::string& openStageKey() const { return openStage_; }
    const std::string& closeStageKey() const { return closeStage_; }
    std::string currentDisclosureKey() const { return disclosureKey_ + (expanded_ ? openStage_ : closeStage_); }

    std::string title() const override { return label_ ? label_->stringValue() : std::string(); }
    void setTitle(const std::string& t) override { if (label_) label_->setStringValue(t); }
    bool hasTitle() const override { return bool(label_); }

    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;
    std::shared_ptr<pf::Menu> menuForEvent(const pf::Event& e) override;
    void handleSkinChanged(const pf::Notification& n) override;
    void controlTextDidEndEditing(pf::TextField&, int) override;

private:
    bool expanded_ = true, skinText_ = false;
    TevSectionHeaderViewDelegate* delegate_ = nullptr;
    pf::Value user_;
    std::shared_ptr<pf::TextField> label_;
    std::string disclosureKey_ = "TEV_IDC_PROP_HEADER", openStage_ = "_BTN_OPEN", closeStage_ = "_BTN_CLOSE";
};
