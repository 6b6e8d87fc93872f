// KVRawDevSectionView: the view that edits one section of a development parameter
// set: a column of labelled controls, one per field of the section dictionary.
//
// A field is a slider with its value, a pop-up of listed values, a check box or a
// number field. collectSection answers the section as the controls show it;
// setSection shows a section (a missing or wrongly typed field shows its default,
// numbers are clamped to the field's range, a pop-up value that is not listed is
// kept as it came and answered back unchanged). A change the user makes calls
// `changed` with the field's key. A field can be disabled (setFieldEnabled); a
// disabled field keeps its value.
//
// Subclasses add controls of their own (the tone curve) by overriding
// collectSection, setSection and layoutExtra.
#pragma once

#include "platform/Value.h"
#include "sdk/ui/TevKV3View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Control;
class TextField;
} // namespace pf

class KVRawDevSectionView : public TevKV3View {
public:
    enum class Kind { Slider, Popup, Check, Number };
    struct Choice {
        int64_t value;
        const char* titleID;
    };
    struct Field {
        const char* key;
        Kind kind;
        const char* titleID;
        double min = 0, max = 0, step = 1;
        bool real = false;   // stored as a real number, else an integer
        double value = 0;    // default
        std::vector<Choice> choices = {};
        bool integerFlag = false; // a check box stored as 1/0 instead of YES/NO
    };

    static constexpr double kRowHeight = 24;
    static constexpr double kWidth = 280;
    static constexpr double kLabelWidth = 112, kControlX = 122, kValueWidth = 54;

    KVRawDevSectionView(std::string sectionKey, std::vector<Field> fields);
    ~KVRawDevSectionView() override;
    std::string className() const override { return "KVRawDevSectionView"; }
    bool isFlipped() const override { return true; }

    const std::string& sectionKey() const { return key_; }
    const std::vector<Field>& fields() const { return fields_; }

    virtual pf::Value collectSection() const;
    virtual void setSection(const pf::Value& section);
    // Every field to its default.
    virtual void resetToDefaults();
    // YES when a shown section held a field value the controls cannot show (an
    // unlisted pop-up value or a value out of range).
    bool hadUnknownValue() const { return unknown_; }

    // The field's value as the controls show it (nullopt for an unknown key).
    std::optional<double> fieldValue(const std::string& key) const;
    // Sets a field as the user would (the control shows it, `changed` is called).
    bool userSetFieldValue(const std::string& key, double value);
    void setFieldValue(const std::string& key, double value);
    void setFieldEnabled(const std::string& key, bool on);
    // A pop-up field's listed values.
    void setChoices(const std::string& key, std::vector<Choice> choices);

    std::function<void(KVRawDevSectionView&, const std::string& fieldKey)> changed;

    // Test accessors: called only by tests.
    bool isFieldEnabled(const std::string& key) const;
    // The control that edits a field; nullptr for an unknown key.
    pf::Control* controlForField(const std::string& key) const;

protected:
    // Rows of the subclass below the fields; answers the height it took.
    virtual double layoutExtra(double /*top*/) { return 0; }
    void relayout();
    void notifyChanged(const std::string& fieldKey)
    {
        if (changed)
            changed(*this, fieldKey);
    }

private:
    struct Row;
    Row* row(const std::string& key) const;
    void showValue(Row& r, double v);
    double readValue(const Row& r) const;
    void build();

    std::string key_;
    std::vector<Field> fields_;
    std::vector<std::unique_ptr<Row>> rows_;
    bool unknown_ = false;
    bool building_ = false;
};
using KVRawDevSectionViewRef = std::shared_ptr<KVRawDevSectionView>;
