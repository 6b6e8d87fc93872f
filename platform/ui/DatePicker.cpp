/*
 * Edits a date and time through a QDateTimeEdit, which holds the current value, while the limits
 * and chosen elements are also stored here for their getters. A change in the widget reaches
 * userChanged(), which sends the action unless setDateValue() is the cause.
 */
#include "platform/ui/DatePicker.h"

#include "platform/ui/ViewPrivate.h"

#include <QDateTimeEdit>

#include <cmath>

namespace pf {

namespace {
QDateTimeEdit* edit(const View* v) { return qobject_cast<QDateTimeEdit*>(ui::widgetOf(v)); }
// Qt counts in whole milliseconds, so finer fractions are lost; 1.2346 s becomes 1235 ms.
QDateTime toQt(Date d) { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(d.unixSeconds() * 1000.0))); }
Date fromQt(const QDateTime& t) { return Date::fromUnix(double(t.toMSecsSinceEpoch()) / 1000.0); }
} // namespace

DatePicker::DatePicker(const Rect& frame) : Control(frame, std::make_unique<View::Impl>(true)) {
    auto* e = new ui::Hosted<QDateTimeEdit>(impl());
    e->setCalendarPopup(true);
    // Set before the signal is connected, so the initial time sends no action.
    e->setDateTime(QDateTime::currentDateTime());
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, [this](const QDateTime&) { userChanged(); });
    View::Impl::replaceWidget(this, e, true);
    // Has to follow replaceWidget(), because it finds the editor through the view's widget.
    setDatePickerElements(elements_);
}

Date DatePicker::dateValue() const { return fromQt(edit(this)->dateTime()); }

void DatePicker::setDateValue(Date d) {
    // dateTimeChanged is emitted inside setDateTime(), so the flag covers just that call.
    syncing_ = true;
    edit(this)->setDateTime(toQt(d));
    syncing_ = false;
}

void DatePicker::setMinDate(std::optional<Date> d) {
    min_ = d;
    if (d) edit(this)->setMinimumDateTime(toQt(*d));
    else edit(this)->clearMinimumDateTime();
}

void DatePicker::setMaxDate(std::optional<Date> d) {
    max_ = d;
    if (d) edit(this)->setMaximumDateTime(toQt(*d));
    else edit(this)->clearMaximumDateTime();
}

void DatePicker::setDatePickerElements(unsigned e) {
    elements_ = e;
    // Seconds need all the bits of 0x0e, because hours and minutes alone (0x0c) share two of them.
    // So 0xec shows "yyyy/MM/dd HH:mm" and 0xee adds ":ss".
    bool date = e & YearMonthDayElements, time = e & HourMinuteElements, secs = (e & HourMinuteSecondElements) == HourMinuteSecondElements;
    QString fmt;
    if (date) fmt += QStringLiteral("yyyy/MM/dd");
    if (time) fmt += QString(date ? " " : "") + (secs ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    // With no known element the field falls back to the date, though elements_ keeps the value
    // passed in.
    edit(this)->setDisplayFormat(fmt.isEmpty() ? QStringLiteral("yyyy/MM/dd") : fmt);
}

void DatePicker::userChanged() {
    if (!syncing_) sendAction();
}

} // namespace pf
