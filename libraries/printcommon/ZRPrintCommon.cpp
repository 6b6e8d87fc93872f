/*
 * Carries a manager's page set-up into Qt's page set-up dialog and back. runPageLayout puts the
 * set-up on a temporary printer, lets the dialog edit that printer inside a modal session, and
 * converts the printer's layout back after OK. The manager is changed through setPageSetup alone,
 * once the dialog has closed. An installed answer source can operate the same dialog from a queued
 * call in place of a user.
 */
#include "libraries/printcommon/ZRPrintCommon.h"

#include "platform/ModalSession.h"
#include "sdk/core/ZRLocalize.h"

#include <QApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>

#include <algorithm>

namespace {

// The page set-up dialog as a window of the modal machinery.
class PageLayoutWindow : public pf::ModalWindow {
public:
    explicit PageLayoutWindow(QPageSetupDialog* dialog) : dialog_(dialog) {}
    std::string windowIdentifier() const override { return ZRPrintCommon::kPageLayoutWindowIdentifier; }
    // The dialog's own modal run shows it.
    void makeKeyAndShow() override {
        if (dialog_ && dialog_->isVisible()) dialog_->raise();
    }
    void orderOut() override {
        if (dialog_) dialog_->hide();
    }
    bool isVisible() const override { return dialog_ && dialog_->isVisible(); }
    QPageSetupDialog* dialog() const { return dialog_; }

private:
    // Becomes null when the dialog is destroyed, which is why the methods above test it first.
    QPointer<QPageSetupDialog> dialog_;
};

QPageLayout layoutOf(const PrintManager::PageSetup& s) {
    // The size alone picks the paper; paperName is not consulted. An exact match keeps a custom
    // size that is merely close to a standard one from being snapped to it.
    QPageSize size(QSizeF(s.paperWidth, s.paperHeight), QPageSize::Point, QString(), QPageSize::ExactMatch);
    const QPageLayout::Orientation o =
        s.orientation == PrintManager::Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    QPageLayout layout(size, o, QMarginsF(s.leftMargin, s.topMargin, s.rightMargin, s.bottomMargin), QPageLayout::Point);
    layout.setMode(QPageLayout::StandardMode);
    return layout;
}

PrintManager::PageSetup setupOf(const QPageLayout& layout) {
    PrintManager::PageSetup s;
    const QPageSize size = layout.pageSize();
    const QSizeF points = size.size(QPageSize::Point);
    s.paperName = size.id() == QPageSize::Custom ? std::string("Custom") : size.key().toStdString();
    // Some papers are defined wider than high, so the sides are sorted to keep the portrait rule;
    // the orientation is carried separately.
    s.paperWidth = std::min(points.width(), points.height());
    s.paperHeight = std::max(points.width(), points.height());
    s.orientation = layout.orientation() == QPageLayout::Landscape ? PrintManager::Orientation::Landscape
                                                                   : PrintManager::Orientation::Portrait;
    const QMarginsF m = layout.margins(QPageLayout::Point);
    s.leftMargin = m.left();
    s.topMargin = m.top();
    s.rightMargin = m.right();
    s.bottomMargin = m.bottom();
    return s;
}

} // namespace

bool ZRPrintCommon::runPageLayout(PrintManager& manager, bool adjustLayout, const PageLayoutDidEnd& didEnd) {
    if (pf::refusesModalRuns()) {
        // The callback is told even when no dialog may run, so a caller waiting for didEnd still
        // gets its result.
        if (didEnd) didEnd(false, manager.pageSetup());
        return false;
    }
    QPrinter printer;
    printer.setPageLayout(layoutOf(manager.pageSetup()));
    QPageSetupDialog dialog(&printer, QApplication::activeWindow());
    if (auto loc = ZRLocalize::getLocalizeObject()) dialog.setWindowTitle(QString::fromStdString(loc->getLocalizedString("IDGZ_PAGE_SETUP")));
    dialog.setWindowModality(Qt::ApplicationModal);

    PageLayoutWindow window(&dialog);
    auto session = pf::beginModalSessionForWindow(window);
    if (auto* source = pf::ModalAnswerSource::installed()) {
        // A scripted answer acts on the shown dialog, then closes it with its code.
        QMetaObject::invokeMethod(
            &dialog,
            [&dialog, &window, source] {
                auto answer = source->takeAnswerForModalRun(window);
                if (answer && answer->action) answer->action(window);
                // The action may have closed the dialog itself, and then its result stands.
                // Otherwise a positive code accepts, while zero, a negative code or no answer at
                // all rejects, so the run ends in each case.
                if (dialog.isVisible())
                    dialog.done(answer && answer->code > 0 ? QDialog::Accepted : QDialog::Rejected);
            },
            Qt::QueuedConnection);
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    pf::endModalSession(session);

    PrintManager::PageSetup chosen = manager.pageSetup();
    if (accepted) {
        chosen = setupOf(printer.pageLayout());
        // If the manager refuses the choice, for example because the margins fill the page, it
        // keeps its old set-up and didEnd receives that one. The return value still says that OK
        // was chosen.
        if (adjustLayout && !manager.setPageSetup(chosen)) chosen = manager.pageSetup();
    }
    if (didEnd) didEnd(accepted, chosen);
    return accepted;
}

QWidget* ZRPrintCommon::pageLayoutDialogOfWindow(pf::ModalWindow& window) {
    auto* w = dynamic_cast<PageLayoutWindow*>(&window);
    return w ? w->dialog() : nullptr;
}
