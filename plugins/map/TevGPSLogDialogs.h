// The GPS-log manager's two small dialogs, each run modally by its owner (1 OK, 0 Cancel):
// TevGPSLogAutoCatTimeIntervalWindowController: the grouping gap in whole hours (0-48),
// stored under "TevUDGPSLogAutoCatTimeInterval" in seconds on OK, with
// "kTevGPSLogAutoCatTimeIntervalChanged" posted;
// TevGPSLogSelectTermWindowController: which logs the photos page lists: the navigator's
// months (0), the days from a start to an end date (1), or all logs (2). A start later than
// the end is refused.
#pragma once

#include "platform/Value.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Button;
class Matrix;
class Stepper;
class TextField;
class Window;
} // namespace pf
class TevStepperSet;

class TevGPSLogAutoCatTimeIntervalWindowController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "GPSLogAutoCatTimeIntervalWindow";
    static constexpr int kMaximumHours = 48;

    TevGPSLogAutoCatTimeIntervalWindowController();
    ~TevGPSLogAutoCatTimeIntervalWindowController() override;
    std::string className() const override { return "TevGPSLogAutoCatTimeIntervalWindowController"; }

    // The hours shown (the stored gap truncated to whole hours).
    int hours() const;
    void setHours(int hours);
    // OK stores the hours as seconds and posts the change.
    void ok();
    void cancel();
    std::int64_t runModal();

    pf::Window* window() const { return window_.get(); }
    const std::shared_ptr<pf::TextField>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<pf::TextField>& timeIntervalField() const { return field_; }
    const std::shared_ptr<pf::Stepper>& timeIntervalStepper() const { return stepper_; }

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> timeLabel_, field_;
    std::shared_ptr<pf::Stepper> stepper_;
    std::unique_ptr<TevStepperSet> stepperSet_;
};

class TevGPSLogSelectTermWindowController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "GPSLogSelectTermWindow";
    static constexpr const char* kCalendarIdentifier = "ZRMonthCalendarControl";

    TevGPSLogSelectTermWindowController();
    ~TevGPSLogSelectTermWindowController() override;
    std::string className() const override { return "TevGPSLogSelectTermWindowController"; }

    std::int64_t termType() const;
    void setTermType(std::int64_t type);
    const std::optional<pf::Date>& termStartDate() const { return start_; }
    const std::optional<pf::Date>& termLastDate() const { return last_; }
    void setTermStartDate(const std::optional<pf::Date>& d);
    void setTermLastDate(const std::optional<pf::Date>& d);
    // The date controls follow the type (enabled for type 1 only).
    void changeTermType();
    // The month calendar for the start or end date; a chosen day becomes that date at 00:00.
    void selectStartDate();
    void selectLastDate();
    // Refuses a start later than the end for type 1 (the dialog stays open).
    void ok();
    void cancel();
    std::int64_t runModal();

    pf::Window* window() const { return window_.get(); }
    const std::shared_ptr<pf::Matrix>& termTypeMatrix() const { return matrix_; }
    const std::shared_ptr<pf::TextField>& startDateField() const { return startField_; }
    const std::shared_ptr<pf::TextField>& lastDateField() const { return lastField_; }
    const std::shared_ptr<pf::Button>& startDateButton() const { return startButton_; }
    const std::shared_ptr<pf::Button>& lastDateButton() const { return lastButton_; }

private:
    std::optional<pf::Date> chooseDay(const std::optional<pf::Date>& current, pf::Button& from);
    static std::string dayText(const std::optional<pf::Date>& d);
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::Matrix> matrix_;
    std::shared_ptr<pf::TextField> startField_, lastField_;
    std::shared_ptr<pf::Button> startButton_, lastButton_, ok_, cancel_;
    std::optional<pf::Date> start_, last_;
};
