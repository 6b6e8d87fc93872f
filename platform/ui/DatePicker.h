// DatePicker: a field for a date and/or time of day, in the local time zone,
// kept within its minimum and maximum dates.
#pragma once

#include "platform/Value.h"
#include "platform/ui/Control.h"

#include <optional>

namespace pf {

enum DatePickerElements : unsigned { YearMonthDayElements = 0xe0, HourMinuteElements = 0x0c, HourMinuteSecondElements = 0x0e };

class DatePicker : public Control {
public:
    explicit DatePicker(const Rect& frame = Rect());
    std::string className() const override { return "DatePicker"; }

    Date dateValue() const;
    void setDateValue(Date d);
    std::optional<Date> minDate() const { return min_; }
    void setMinDate(std::optional<Date> d);
    std::optional<Date> maxDate() const { return max_; }
    void setMaxDate(std::optional<Date> d);
    unsigned datePickerElements() const { return elements_; }
    void setDatePickerElements(unsigned e);
    Value objectValue() const override { return Value(dateValue()); }
    void setObjectValue(const Value& v) override { if (v.isDate()) setDateValue(v.dateValue()); }
    void userChanged();

private:
    std::optional<Date> min_, max_;
    unsigned elements_ = YearMonthDayElements | HourMinuteSecondElements;
    bool syncing_ = false;
};

} // namespace pf
