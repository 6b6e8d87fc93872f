// ZRProgress2DlgController: a progress window with three message lines, a bar
// (determinate or not) and an optional cancel button, shown as a modal session
// that the caller pumps (runModalSession) while it works.
//
// showProgressSimple / showProgressWithCancel show the window and answer the
// session. Cancel sets the cancel flag, tells the delegate (not retained)
// progressDidCancel and, unless setStopModal(false), stops the session with
// kModalResponseAbort. CloseProgress ends the session if the caller has not and
// closes the window. A test script names the window "progress:<title>".
#pragma once

#include "platform/ModalSession.h"
#include "platform/Object.h"

#include <memory>
#include <string>

namespace pf {
class Window;
class TextField;
class ProgressIndicator;
class Button;
} // namespace pf

class ZRProgress2DlgController;

class ZRProgress2DlgDelegate {
public:
    virtual ~ZRProgress2DlgDelegate() = default;
    virtual void progressDidCancel(ZRProgress2DlgController&) {}
};

class ZRProgress2DlgController : public pf::Object {
public:
    ZRProgress2DlgController();
    ~ZRProgress2DlgController() override;
    std::string className() const override { return "ZRProgress2DlgController"; }

    void setDelegate(ZRProgress2DlgDelegate* d) { delegate_ = d; }
    ZRProgress2DlgDelegate* delegate() const { return delegate_; }
    void setWindowTitle(const std::string& s);
    void setMessage1(const std::string& s);
    void setMessage2(const std::string& s);
    void setMessage3(const std::string& s);
    std::string message1() const;
    std::string message2() const;
    std::string message3() const;
    void setIndeterminate(bool on);
    bool isIndeterminate() const;
    void setMinValue(double v);
    void setMaxValue(double v);
    void setDoubleValue(double v);
    double doubleValue() const;
    double maxValue() const;
    void setStopModal(bool on) { stopModal_ = on; }
    void setCancelButtonTitle(const std::string& s);
    void setCancelButtonEnabled(bool on);
    // The first line grows by height downwards over the second line, which goes.
    void expandMessage1WithHeight(double height);

    pf::ModalSessionRef showProgressSimple();
    pf::ModalSessionRef showProgressWithCancel();
    const pf::ModalSessionRef& modalSession() const { return session_; }
    bool isCancel() const { return cancel_; }
    void doCancel();
    void CloseProgress();

private:
    pf::ModalSessionRef show(bool withCancel);
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> lines_[3];
    std::shared_ptr<pf::ProgressIndicator> bar_;
    std::shared_ptr<pf::Button> cancelButton_;
    pf::ModalSessionRef session_;
    ZRProgress2DlgDelegate* delegate_ = nullptr;
    bool stopModal_ = true, cancel_ = false;

public:
    // Test accessors: called only by tests.
    pf::Window* window() const;
};

// What a long operation keeps about its progress dialog.
class TevGeneralProgressUserInfo : public pf::Object {
public:
    std::string className() const override { return "TevGeneralProgressUserInfo"; }
    std::shared_ptr<ZRProgress2DlgController> progressDialog;
    pf::ModalSessionRef modalSession;
    long totalItemCount = 0;
    long processedItemCount = 0;
    // Counts one more item, moves the bar and pumps the session once; answers the session's code.
    pf::ModalResponse advance(long items = 1);
    // Percent done, 0 without a total.
    int percent() const;
    // The overall value, 0 to 100, while the current item is curItemValue percent
    // (0 to 100) done: processed items count whole, the current one by its share.
    // Without a total it is the current item's value.
    double calcProgressValueWithCurItemValue(double curItemValue) const;
};
