// ZRPrintCommon: the print helper's dialogs.
//
// runPageLayout shows the page set-up dialog (paper, orientation, margins) on a
// print manager's page set-up, modally. With adjustLayout the choice made with
// OK becomes the manager's page set-up; without it the manager stays as it was
// and only didEnd learns the choice. didEnd (optional) is called once the
// dialog has closed, with whether OK was chosen and the page set-up chosen
// (the manager's own after a cancel).
//
// The dialog is a modal window named kPageLayoutWindowIdentifier, so a test
// script answers it; pageLayoutDialogOfWindow hands such an answer the dialog's
// widget to act on.
#pragma once

#include "libraries/printcommon/PrintManager.h"

#include <functional>

class QWidget;
namespace pf {
class ModalWindow;
}

class ZRPrintCommon {
public:
    static constexpr const char* kPageLayoutWindowIdentifier = "ZRPageLayout";

    using PageLayoutDidEnd = std::function<void(bool accepted, const PrintManager::PageSetup& chosen)>;
    static bool runPageLayout(PrintManager& manager, bool adjustLayout, const PageLayoutDidEnd& didEnd = {});

    // The dialog behind the page set-up window while it runs; null for any other window.
    static QWidget* pageLayoutDialogOfWindow(pf::ModalWindow& window);
};
