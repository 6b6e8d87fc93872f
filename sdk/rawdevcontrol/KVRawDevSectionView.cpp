/*
 * Builds one row of controls per field description and carries values between those controls and a
 * section dictionary. Values pass through two functions as doubles: readValue takes what a control
 * holds, and showValue limits a value to what the field allows and displays it. While building_ is
 * set, the control handlers do nothing, so changes made by code are not reported as the user's.
 * unknown_ records that a shown value did not fit its control.
 */
#include "sdk/rawdevcontrol/KVRawDevSectionView.h"

#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRCheckBox.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

std::string localized(const char* id)
{
    return ZRLocalize::getLocalizeObject()->getLocalizedString(id);
}

// Reals carry a sign and as many decimals as the step needs: 0.5 shows as +0.50 with step 0.05 and
// as +0.5 with step 0.1. Integers are rounded and show no plus sign.
std::string formatValue(double v, bool real, double step)
{
    char buf[32];
    if (!real)
        std::snprintf(buf, sizeof buf, "%d", int(std::lround(v)));
    else if (step < 0.1)
        std::snprintf(buf, sizeof buf, "%+.2f", v);
    else
        std::snprintf(buf, sizeof buf, "%+.1f", v);
    // Locale-independent: the C library's decimal point is not ours to trust.
    for (char* p = buf; *p; ++p)
        if (*p == ',')
            *p = '.';
    return buf;
}

// A flag counts as 1 or 0, so a check box can read both ways of storing it. Any other type gives
// nullopt, and the caller then falls back to the default.
std::optional<double> numberOf(const pf::Value& v)
{
    if (v.isInteger() || v.isBool())
        return double(v.integerValue());
    if (v.isReal())
        return v.realValue();
    return std::nullopt;
}

} // namespace

// One line of the view. The field is a copy: setChoices changes the list here, while fields() goes
// on answering the original one. A check box has no label, as it carries its own title.
struct KVRawDevSectionView::Row {
    Field field;
    std::shared_ptr<ZRSkinStaticTextField> label;
    std::shared_ptr<pf::Control> control;
    std::shared_ptr<ZRSkinStaticTextField> valueText; // sliders
    // While this is set it takes precedence over the pop-up's selection, so the value is answered
    // back unchanged.
    std::optional<double> unlisted;                   // pop-ups: a value not listed
    double numberValue = 0;                           // number fields
};

// The height starts at 0 and is set by relayout. Since build runs in this constructor, its virtual
// calls reach the versions of this class; a subclass with controls of its own has to call relayout
// again once they exist.
KVRawDevSectionView::KVRawDevSectionView(std::string sectionKey, std::vector<Field> fields)
    : TevKV3View(pf::Rect(0, 0, kWidth, 0)), key_(std::move(sectionKey)), fields_(std::move(fields))
{
    setAutoresizingMask(pf::ViewWidthSizable);
    build();
}

// Defined here because Row is only declared in the header, and destroying the rows needs the
// complete type.
KVRawDevSectionView::~KVRawDevSectionView() = default;

void KVRawDevSectionView::build()
{
    building_ = true;
    for (const Field& f : fields_) {
        auto r = std::make_unique<Row>();
        r->field = f;
        // The handler keeps this pointer. It stays valid when rows_ grows, because the vector
        // holds pointers and the Row itself does not move.
        Row* raw = r.get();
        if (f.kind == Kind::Check) {
            auto box = std::make_shared<ZRCheckBox>(pf::Rect(8, 0, kWidth - 16, kRowHeight - 4));
            box->setButtonType(pf::ButtonType::Switch);
            box->setTitle(localized(f.titleID));
            r->control = box;
        } else {
            r->label = std::make_shared<ZRSkinStaticTextField>(pf::Rect(8, 0, kLabelWidth, kRowHeight - 6));
            r->label->setStringValue(localized(f.titleID));
            addSubview(r->label);
            if (f.kind == Kind::Slider) {
                auto slider = std::make_shared<pf::Slider>(pf::Rect(kControlX, 0, kWidth - kControlX - kValueWidth - 6, kRowHeight - 4));
                slider->setMinValue(f.min);
                slider->setMaxValue(f.max);
                slider->setContinuous(true);
                if (f.step > 0 && f.max > f.min) {
                    // A range of -2 to 2 with step 0.1 gives 41 marks, both ends included. Beyond
                    // 1001 marks the slider gets none and moves freely.
                    const double n = std::round((f.max - f.min) / f.step) + 1;
                    if (n <= 1001) {
                        slider->setNumberOfTickMarks(int(n));
                        slider->setAllowsTickMarkValuesOnly(true);
                    }
                }
                r->control = slider;
                r->valueText = std::make_shared<ZRSkinStaticTextField>(pf::Rect(kWidth - kValueWidth - 2, 0, kValueWidth, kRowHeight - 6));
                r->valueText->setAlignment(pf::TextAlignment::Right);
                addSubview(r->valueText);
            } else if (f.kind == Kind::Popup) {
                auto popup = std::make_shared<pf::PopUpButton>(pf::Rect(kControlX, 0, kWidth - kControlX - 8, kRowHeight - 2));
                r->control = popup;
            } else {
                auto field = std::make_shared<pf::TextField>(pf::Rect(kControlX, 0, 90, kRowHeight - 4));
                field->setEditable(true);
                field->setSendsActionOnEndEditing(true);
                r->control = field;
            }
        }
        r->control->setAutoresizingMask(f.kind == Kind::Slider ? pf::ViewWidthSizable : pf::ViewNotSizable);
        if (r->valueText)
            r->valueText->setAutoresizingMask(pf::ViewMinXMargin);
        addSubview(r->control);
        r->control->setHandler([this, raw](pf::Control&) {
            if (building_)
                return;
            // The user picked a listed entry, so the kept value has to go; otherwise readValue
            // would still answer it.
            if (raw->field.kind == Kind::Popup)
                raw->unlisted.reset();
            if (raw->field.kind == Kind::Number) {
                double v = raw->numberValue;
                const std::string s = raw->control->stringValue();
                long long parsed = 0;
                auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
                // The whole text must be an integer. For an empty text, 12a or a number too large
                // to parse, the former value is kept and shown again.
                if (ec == std::errc() && p == s.data() + s.size())
                    v = double(parsed);
                showValue(*raw, v); // clamps and shows the value taken
            }
            if (raw->valueText)
                raw->valueText->setStringValue(formatValue(readValue(*raw), raw->field.real, raw->field.step));
            // Comes last, so that a listener reading the field gets the limited value.
            notifyChanged(raw->field.key);
        });
        rows_.push_back(std::move(r));
    }
    // The choices are passed by value, so setChoices can move the copy back into the same field it
    // came from.
    for (auto& r : rows_)
        setChoices(r->field.key, r->field.choices);
    building_ = false;
    // Also clears unknown_, which filling the pop-ups may have set.
    resetToDefaults();
    relayout();
}

// Sets the vertical positions and the view's height, leaving each control's x and width alone.
// Rows start at 6, so three rows without extra controls end at 78 and give a height of 84.
void KVRawDevSectionView::relayout()
{
    double y = 6;
    for (auto& r : rows_) {
        if (r->label)
            r->label->setFrameOrigin(pf::Point(8, y + 3));
        if (r->valueText)
            r->valueText->setFrameOrigin(pf::Point(r->valueText->frame().minX(), y + 3));
        r->control->setFrameOrigin(pf::Point(r->control->frame().minX(), y));
        y += kRowHeight;
    }
    y += layoutExtra(y);
    setFrameSize(pf::Size(frame().width(), y + 6));
}

KVRawDevSectionView::Row* KVRawDevSectionView::row(const std::string& key) const
{
    for (const auto& r : rows_)
        if (key == r->field.key)
            return r.get();
    return nullptr;
}

// Replaces a pop-up's list but keeps its value. If the value is 5 and the new list has only 1 and
// 2, 5 is kept as unlisted; if a later list contains 5, it becomes a normal selection again.
void KVRawDevSectionView::setChoices(const std::string& key, std::vector<Choice> choices)
{
    Row* r = row(key);
    if (!r || r->field.kind != Kind::Popup)
        return;
    // Must be read before the items are removed, as it may come from the current selection.
    const double current = readValue(*r);
    r->field.choices = std::move(choices);
    auto* popup = static_cast<pf::PopUpButton*>(r->control.get());
    const bool was = building_;
    building_ = true;
    popup->removeAllItems();
    for (const Choice& c : r->field.choices) {
        popup->addItemWithTitle(localized(c.titleID));
        popup->lastItem()->setTag(long(c.value));
    }
    building_ = was;
    showValue(*r, current);
}

double KVRawDevSectionView::readValue(const Row& r) const
{
    switch (r.field.kind) {
    case Kind::Slider:
        return static_cast<pf::Slider*>(r.control.get())->doubleValue();
    case Kind::Check:
        return static_cast<pf::Button*>(r.control.get())->state() == pf::OnState ? 1 : 0;
    case Kind::Popup: {
        if (r.unlisted)
            return *r.unlisted;
        auto* popup = static_cast<pf::PopUpButton*>(r.control.get());
        // With nothing selected, as in a pop-up still empty, the field's default stands in.
        return popup->indexOfSelectedItem() >= 0 ? double(popup->selectedTag()) : r.field.value;
    }
    case Kind::Number:
        return r.numberValue;
    }
    return 0;
}

// Displays a value without calling changed. The former state of building_ is restored rather than
// cleared, so that a call from within build does not switch the handlers on too early.
void KVRawDevSectionView::showValue(Row& r, double v)
{
    const bool was = building_;
    building_ = true;
    switch (r.field.kind) {
    case Kind::Slider: {
        v = std::clamp(v, r.field.min, r.field.max);
        if (!r.field.real)
            v = std::round(v);
        static_cast<pf::Slider*>(r.control.get())->setDoubleValue(v);
        // The text is made from what the slider now holds, which may differ from v when it only
        // takes tick mark values.
        r.valueText->setStringValue(formatValue(readValue(r), r.field.real, r.field.step));
        break;
    }
    case Kind::Check:
        static_cast<pf::Button*>(r.control.get())->setState(v != 0 ? pf::OnState : pf::OffState);
        break;
    case Kind::Popup: {
        auto* popup = static_cast<pf::PopUpButton*>(r.control.get());
        r.unlisted.reset();
        if (!popup->selectItemWithTag(long(std::llround(v)))) {
            r.unlisted = std::round(v);
            unknown_ = true;
        }
        break;
    }
    case Kind::Number:
        // The field's range always applies: a number field left at the default range of 0 to 0 can
        // hold nothing but 0.
        r.numberValue = std::round(std::clamp(v, r.field.min, r.field.max));
        r.control->setStringValue(formatValue(r.numberValue, false, 1));
        break;
    }
    building_ = was;
}

// Answers only the keys that have a row, disabled ones included. Other entries of a section shown
// earlier are not carried over.
pf::Value KVRawDevSectionView::collectSection() const
{
    pf::Dictionary d;
    for (const auto& r : rows_) {
        const double v = readValue(*r);
        if (r->field.kind == Kind::Check)
            d[r->field.key] = r->field.integerFlag ? pf::Value(int64_t(v != 0)) : pf::Value(v != 0);
        else if (r->field.real)
            d[r->field.key] = pf::Value(v);
        else
            d[r->field.key] = pf::Value(int64_t(std::llround(v)));
    }
    return pf::Value(std::move(d));
}

// Shows a whole section without calling changed. If the value is not a dictionary, every field
// gets its default.
void KVRawDevSectionView::setSection(const pf::Value& section)
{
    unknown_ = false;
    for (auto& r : rows_) {
        std::optional<double> v;
        if (section.isDictionary())
            v = numberOf(section[r->field.key]);
        // Has to be tested before showValue, which clamps: 150 on a slider up to 100 would show as
        // 100 and leave no trace. Pop-ups set the flag in showValue instead.
        if (v && r->field.kind == Kind::Slider && (*v < r->field.min || *v > r->field.max))
            unknown_ = true;
        showValue(*r, v.value_or(r->field.value));
    }
}

void KVRawDevSectionView::resetToDefaults()
{
    for (auto& r : rows_)
        showValue(*r, r->field.value);
    // Cleared after the loop, because showValue sets it for a default that the pop-up does not
    // list.
    unknown_ = false;
}

std::optional<double> KVRawDevSectionView::fieldValue(const std::string& key) const
{
    const Row* r = row(key);
    return r ? std::optional<double>(readValue(*r)) : std::nullopt;
}

void KVRawDevSectionView::setFieldValue(const std::string& key, double value)
{
    if (Row* r = row(key))
        showValue(*r, value);
}

// Refuses an unknown key or a disabled field. The notification is sent from here because showValue
// mutes the control's own handler; setFieldValue is the variant that stays silent.
bool KVRawDevSectionView::userSetFieldValue(const std::string& key, double value)
{
    Row* r = row(key);
    if (!r || !r->control->isEnabled())
        return false;
    showValue(*r, value);
    notifyChanged(key);
    return true;
}

void KVRawDevSectionView::setFieldEnabled(const std::string& key, bool on)
{
    if (Row* r = row(key)) {
        r->control->setEnabled(on);
        if (r->label)
            r->label->setEnabled(on);
        if (r->valueText)
            r->valueText->setEnabled(on);
    }
}

bool KVRawDevSectionView::isFieldEnabled(const std::string& key) const
{
    const Row* r = row(key);
    return r && r->control->isEnabled();
}

// The row keeps ownership, so the pointer must not be used after the view is gone.
pf::Control* KVRawDevSectionView::controlForField(const std::string& key) const
{
    const Row* r = row(key);
    return r ? r->control.get() : nullptr;
}
