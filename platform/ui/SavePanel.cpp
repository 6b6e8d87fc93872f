/*
 * Runs a modal file chooser built on QFileDialog and turns the user's choice into absolute,
 * checked paths. runModal fills a dialog from the panel's settings, registers the panel in a
 * shared list and blocks in the modal loop. The dialog's signals, or a caller that found the panel
 * through forWindow, end that loop through choosePaths or cancel. Both panel kinds share this path
 * and differ in acceptedPaths, which decides what a choice may be. Settings must be made before
 * runModal, since the dialog reads them once.
 */
#include "platform/ui/SavePanel.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewPrivate.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace pf {

namespace {
// The cast to unsigned char matters: std::tolower is undefined for negative values, which plain
// char can hold for non-ASCII bytes.
std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

// Lets the modal loop treat the dialog as a ModalWindow. The QPointers turn null when Qt deletes
// their widget, so the methods test dialog before using it.
struct SavePanel::Impl : public ModalWindow {
    SavePanel* owner = nullptr;
    QPointer<QFileDialog> dialog;
    QPointer<QWidget> holder;
    std::string windowIdentifier() const override { return owner->isOpenPanel() ? "openPanel" : "savePanel"; }
    void makeKeyAndShow() override {
        if (dialog) {
            dialog->show();
            dialog->raise();
        }
    }
    void orderOut() override {
        if (dialog) dialog->hide();
    }
    bool isVisible() const override { return dialog && dialog->isVisible(); }
};

namespace {
// Panels now inside runModal; a list, because one panel can be run while another is still open.
std::vector<SavePanel::Impl*>& running() {
    static std::vector<SavePanel::Impl*> v;
    return v;
}
} // namespace

SavePanel::SavePanel() : d_(std::make_unique<Impl>()) { d_->owner = this; }
SavePanel::~SavePanel() { delete d_->dialog.data(); }

// With no types set, everything passes. Otherwise the extension is compared without its dot, so
// "/a/Photo.PNG" gives "png" and matches "PNG" or "png".
bool SavePanel::hasAllowedType(const std::string& path) const {
    if (types_.empty()) return true;
    std::string ext = lower(fs::path(path).extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    return std::any_of(types_.begin(), types_.end(), [&](const std::string& t) { return lower(t) == ext; });
}

// Takes exactly one name, which must not be a folder and whose parent folder must exist. An
// existing file is not refused here.
std::vector<std::string> SavePanel::acceptedPaths(const std::vector<std::string>& chosen) const {
    if (chosen.size() != 1 || chosen[0].empty()) return {};
    fs::path p = fs::absolute(chosen[0]);
    std::error_code ec;
    if (fs::is_directory(p, ec)) return {};
    if (!fs::is_directory(p.parent_path(), ec)) return {};
    std::string s = p.string();
    // An extension that is not allowed is kept and the first type added: with types {"txt"},
    // "notes.doc" becomes "notes.doc.txt". front() has an element here, since hasAllowedType
    // answers true for an empty list.
    if (!hasAllowedType(s)) s += "." + types_.front();
    return {s};
}

// All or nothing: one missing or disallowed path refuses the whole choice. Allowed types apply to
// files, not to folders.
std::vector<std::string> OpenPanel::acceptedPaths(const std::vector<std::string>& chosen) const {
    if (chosen.empty() || (!multiple_ && chosen.size() > 1)) return {};
    std::vector<std::string> out;
    for (auto& c : chosen) {
        std::error_code ec;
        fs::path p = fs::absolute(c);
        if (resolves_) {
            // canonical fails for a path that does not exist; p then stays as it was and the
            // exists test below refuses it.
            fs::path r = fs::canonical(p, ec);
            if (!ec) p = r;
        }
        bool dir = fs::is_directory(p, ec);
        if (!fs::exists(p, ec)) return {};
        if (dir && !canChooseDirectories()) return {};
        if (!dir && (!canChooseFiles() || !hasAllowedType(p.string()))) return {};
        out.push_back(p.string());
    }
    return out;
}

SavePanel* SavePanel::forWindow(ModalWindow& w) {
    for (Impl* i : running())
        if (i == &w) return i->owner;
    return nullptr;
}

// paths_ is set before the loop is stopped, so it is ready when runModal resumes. A refused choice
// leaves the loop running and lets the caller try again.
bool SavePanel::choosePaths(const std::vector<std::string>& chosen) {
    auto ok = acceptedPaths(chosen);
    if (ok.empty()) return false;
    paths_ = ok;
    pf::stopModalWithCode(ModalResponseOK);
    return true;
}

void SavePanel::cancel() {
    paths_.clear();
    pf::stopModalWithCode(ModalResponseCancel);
}

ModalResponse SavePanel::runModal() {
    // Holds a shared panel alive through the nested event loop, even if a handler drops the last
    // outside reference.
    auto keep = weak_from_this().lock();
    Application::sharedApplication();
    paths_.clear();
    auto* dlg = new QFileDialog();
    d_->dialog = dlg;
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    dlg->setWindowModality(Qt::ApplicationModal);
    if (!title_.empty()) dlg->setWindowTitle(QString::fromStdString(title_));
    if (!directory_.empty()) dlg->setDirectory(QString::fromStdString(directory_));
    if (!prompt_.empty()) dlg->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt_));
    if (!types_.empty()) {
        QStringList pats;
        for (auto& t : types_) pats << QStringLiteral("*.") + QString::fromStdString(t);
        dlg->setNameFilter(pats.join(' '));
    }
    if (auto* self = dynamic_cast<OpenPanel*>(this)) {
        dlg->setAcceptMode(QFileDialog::AcceptOpen);
        if (self->canChooseDirectories() && !self->canChooseFiles()) {
            dlg->setFileMode(QFileDialog::Directory);
            dlg->setOption(QFileDialog::ShowDirsOnly, true);
        } else {
            dlg->setFileMode(self->allowsMultipleSelection() ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        }
    } else {
        dlg->setAcceptMode(QFileDialog::AcceptSave);
        dlg->setFileMode(QFileDialog::AnyFile);
        // ReadOnly is how QFileDialog withholds its New Folder command.
        dlg->setOption(QFileDialog::ReadOnly, !canCreateDirectories_);
        if (!name_.empty()) dlg->selectFile(QString::fromStdString(name_));
    }
    if (!message_.empty()) dlg->setToolTip(QString::fromStdString(message_));
    if (accessory_) {
        auto* holder = new QWidget(dlg);
        holder->setFixedSize(int(accessory_->frame().width()), int(accessory_->frame().height()));
        accessory_->setFrameOrigin(Point{0, 0});
        if (QWidget* w = ui::widgetOf(accessory_.get())) {
            // Setting a new parent hides a Qt widget, so it has to be shown again.
            w->setParent(holder);
            w->show();
        }
        // Adds a row below the dialog's own rows, spanning its full width.
        if (auto* grid = qobject_cast<QGridLayout*>(dlg->layout())) grid->addWidget(holder, grid->rowCount(), 0, 1, grid->columnCount());
        d_->holder = holder;
    }
    QObject::connect(dlg, &QFileDialog::accepted, [this, dlg] {
        std::vector<std::string> chosen;
        for (auto& f : dlg->selectedFiles()) chosen.push_back(f.toStdString());
        // The dialog has already closed itself by now, so a refused choice must end the loop as a
        // cancel.
        if (!choosePaths(chosen)) pf::stopModalWithCode(ModalResponseCancel);
    });
    QObject::connect(dlg, &QFileDialog::rejected, [this] { cancel(); });
    running().push_back(d_.get());
    ModalResponse r = pf::runModalForWindow(*d_);
    running().erase(std::remove(running().begin(), running().end(), d_.get()), running().end());
    // Takes the accessory's widget back before the dialog goes, because Qt deletes child widgets
    // with their parent and the view still uses its own.
    if (accessory_)
        if (QWidget* w = ui::widgetOf(accessory_.get())) {
            w->hide();
            w->setParent(nullptr);
        }
    dlg->hide();
    dlg->deleteLater();
    d_->dialog = nullptr;
    // Codes other than OK, such as one from a stop made elsewhere, count as Cancel and leave no
    // paths behind.
    if (r != ModalResponseOK) paths_.clear();
    return r == ModalResponseOK ? ModalResponseOK : ModalResponseCancel;
}

} // namespace pf
