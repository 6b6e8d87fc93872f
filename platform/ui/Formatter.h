// Formatter: decides which texts a text field accepts while the user types, and
// turns values into text and back.
//
// isPartialStringValid answers false for a text the field must not take; the
// field then keeps its previous text. LengthLimitFormatter limits by characters
// (Unicode code points) or by UTF-8 bytes; NumberFormatter takes numbers within
// a range (and the empty text while typing).
#pragma once

#include "platform/Value.h"

#include <optional>
#include <string>

namespace pf {

class Formatter : public Object {
public:
    std::string className() const override { return "Formatter"; }
    virtual std::string stringForObjectValue(const Value& v) const;
    virtual std::optional<Value> objectValueForString(const std::string& s) const { return Value(s); }
    virtual bool isPartialStringValid(const std::string& partial) const { (void)partial; return true; }
};

class LengthLimitFormatter : public Formatter {
public:
    enum class Unit { Characters, UTF8Bytes };
    LengthLimitFormatter(std::size_t maximum, Unit unit) : max_(maximum), unit_(unit) {}
    std::string className() const override { return "LengthLimitFormatter"; }
    bool isPartialStringValid(const std::string& partial) const override;
    std::size_t maximumLength() const { return max_; }
    Unit unit() const { return unit_; }
    // The longest prefix that fits, never cutting a character in two.
    std::string truncate(const std::string& s) const;
    static std::size_t characterCount(const std::string& utf8);

private:
    std::size_t max_;
    Unit unit_;
};

class NumberFormatter : public Formatter {
public:
    std::string className() const override { return "NumberFormatter"; }
    void setMinimum(std::optional<double> v) { min_ = v; }
    void setMaximum(std::optional<double> v) { max_ = v; }
    void setAllowsFloats(bool on) { floats_ = on; }
    std::optional<double> minimum() const { return min_; }
    std::optional<double> maximum() const { return max_; }
    std::string stringForObjectValue(const Value& v) const override;
    std::optional<Value> objectValueForString(const std::string& s) const override;
    bool isPartialStringValid(const std::string& partial) const override;

private:
    std::optional<double> min_, max_;
    bool floats_ = false;
};

} // namespace pf
