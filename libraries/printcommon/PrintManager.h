// PrintManager: the page set-up that printing uses: paper, orientation and margins.
//
// The shared temporary print manager is the one every page set-up command and
// print of the application shares. A manager made with user defaults reads its
// page set-up from them and stores every change there, so the next launch
// prints on the same paper. Sizes are in points (1/72 inch); the paper size is
// given portrait (width <= height), the orientation turns it. Stored values that
// are damaged or do not fit the paper are replaced by the system's default page.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <string>

namespace pf {
class UserDefaults;
}

class PrintManager : public pf::Object {
public:
    static constexpr const char* kPageSetupDefaultsKey = "TevUDPrintPageSetup";

    enum class Orientation { Portrait = 0, Landscape = 1 };
    struct PageSetup {
        std::string paperName;       // the paper's key ("A4", "Letter"); "Custom" for another size
        double paperWidth = 0;       // portrait width and height
        double paperHeight = 0;
        Orientation orientation = Orientation::Portrait;
        double leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;
        bool operator==(const PageSetup&) const = default;
    };

    static std::shared_ptr<PrintManager> sharedTemporaryPrintManager();

    // Without defaults the manager keeps its page set-up in memory only.
    explicit PrintManager(pf::UserDefaults* defaults = nullptr);
    std::string className() const override { return "PrintManager"; }

    const PageSetup& pageSetup() const { return setup_; }
    // Keeps a page set-up (and stores it in the defaults); false, and nothing
    // changes, when it is not a usable page.
    bool setPageSetup(const PageSetup& setup);

    // The system's default paper, portrait, with its default margins.
    static PageSetup defaultPageSetup();
    static bool isUsable(const PageSetup& setup);
    // The page as printed: width and height after the orientation.
    static double pageWidth(const PageSetup& s);
    static double pageHeight(const PageSetup& s);

private:
    pf::UserDefaults* defaults_ = nullptr;
    PageSetup setup_;
};
