// TevExportJobDetailWindowController: the list of an export job's failed files,
// each with the reason, shown modally by the caller; Close ends the modal loop.
#pragma once

#include "platform/ui/WindowController.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class TextField;
} // namespace pf
class TevExportJobInfo;

class TevExportJobDetailWindowController : public pf::WindowController {
public:
    static constexpr const char* kWindowIdentifier = "TevExportJobDetailWindow";
    std::string className() const override { return "TevExportJobDetailWindowController"; }

    void setJobInfo(std::shared_ptr<TevExportJobInfo> job);
    // "file name: reason", one a failed item.
    const std::vector<std::string>& failureLines() const { return lines_; }

protected:
    pf::WindowRef loadWindow() override;

private:
    void fill();
    std::shared_ptr<TevExportJobInfo> job_;
    std::vector<std::string> lines_;
    std::shared_ptr<pf::TextField> list_;
};
