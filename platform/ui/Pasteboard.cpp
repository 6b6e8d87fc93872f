/*
 * Stores data under MIME formats in a QMimeData and reads it back by platform type name, for the
 * system clipboard and for private pasteboards. A setter fills the local data through write(),
 * raises the change count, then calls publish(), which does something only for the general
 * pasteboard. Readers go through read(), which looks at the live clipboard for the general
 * pasteboard and at the local data otherwise. Object arrays stay in a mutex-guarded store of this
 * process; the pasteboard carries just a token for them.
 */
#include "platform/ui/Pasteboard.h"

#include "platform/PropertyList.h"
#include "platform/ui/Application.h"
#include "platform/ui/PasteboardPrivate.h"

#include <QApplication>
#include <QClipboard>
#include <QUrl>

#include <atomic>
#include <map>
#include <mutex>
#include <unistd.h>

namespace pf {

namespace {

struct TypeRow {
    const char* type;
    const char* mime;
};
// Searched in both directions, first match wins. Each MIME type stands in one row, so the way back
// is unambiguous; keep it so when adding rows.
const TypeRow kTypes[] = {
    {"NSStringPboardType", "text/plain;charset=utf-8"},
    {"NSFilenamesPboardType", "text/uri-list"},
    {"NSURLPboardType", "text/x-moz-url"},
    {"NSTIFFPboardType", "image/tiff"},
    {"public.png", "image/png"},
    {"public.jpeg", "image/jpeg"},
    {"NSHTMLPboardType", "text/html"},
};
const char* kPrivatePrefix = "application/x-lumio-";
const char* kCopiedFiles = "x-special/gnome-copied-files";
const char* kObjectsPrefix = "application/x-lumio-objects-";

// Objects put on pasteboards, by token; kept until the pasteboard changes.
std::mutex gObjectsMutex;
std::map<std::string, Array>& objectStore() {
    static std::map<std::string, Array> m;
    return m;
}
std::atomic<unsigned long> gObjectCounter{0};

// Replaces characters outside letters, digits, '.', '-' and '_', so "a b" becomes "a_b". The
// result can't be turned back: "a/b" gives "a_b" too. The cast is needed because isalnum is
// undefined for negative char values.
std::string mimeSafe(const std::string& type) {
    std::string s;
    for (char c : type) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
    return s;
}

} // namespace

// May answer null, for instance on a private pasteboard before its first write, so callers test
// the pointer.
const QMimeData* Pasteboard::Impl::read() const {
    if (general) return QApplication::clipboard()->mimeData();
    return own.get();
}

// Formats add up in the same object until clearContents() or adopt() replaces it. Filling it
// doesn't touch the clipboard; publish() must follow.
QMimeData* Pasteboard::Impl::write() {
    if (!own) own = std::make_unique<QMimeData>();
    return own.get();
}

// Setting MIME data replaces the whole clipboard, so formats written earlier are sent again along
// with the new one.
void Pasteboard::Impl::publish() {
    if (!general || !own) return;
    // The clipboard takes ownership of a copy; ours stays for further writes.
    auto* copy = new QMimeData;
    for (const QString& f : own->formats()) copy->setData(f, own->data(f));
    QApplication::clipboard()->setMimeData(copy);
}

// The caller owns the returned object. It is a copy, so this pasteboard keeps its contents; with
// nothing written it is empty, not null.
QMimeData* Pasteboard::Impl::release() {
    auto* copy = new QMimeData;
    if (own)
        for (const QString& f : own->formats()) copy->setData(f, own->data(f));
    return copy;
}

// Drops the previous contents; null data leaves an empty pasteboard. Copying the bytes lets the
// source be destroyed afterwards.
void Pasteboard::Impl::adopt(const QMimeData* data) {
    own = std::make_unique<QMimeData>();
    if (data)
        for (const QString& f : data->formats()) own->setData(f, data->data(f));
    ++changeCount;
}

// The application is asked for first because QApplication::clipboard() needs one in place.
Pasteboard::Pasteboard() : d_(std::make_unique<Impl>()) { Application::sharedApplication(); }
Pasteboard::~Pasteboard() = default;

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
    // The static is initialized once, so callers share one object and one change count.
    static std::shared_ptr<Pasteboard> g = [] {
        auto p = std::make_shared<Pasteboard>();
        p->d_->general = true;
        return p;
    }();
    return g;
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithUniqueName() { return std::make_shared<Pasteboard>(); }

std::string Pasteboard::mimeTypeForType(const std::string& type) {
    for (auto& r : kTypes)
        if (type == r.type) return r.mime;
    return kPrivatePrefix + mimeSafe(type);
}

std::string Pasteboard::typeForMimeType(const std::string& mime) {
    for (auto& r : kTypes)
        if (mime == r.mime) return r.type;
    // Other programs often offer text without a charset; it counts as a string as well.
    if (mime == "text/plain") return kPasteboardTypeString;
    // Must come before the private prefix test: the objects prefix begins with the private one,
    // and a token entry would otherwise come out as a type named "objects-...".
    if (mime.rfind(kObjectsPrefix, 0) == 0) return {};
    if (mime.rfind(kPrivatePrefix, 0) == 0) return mime.substr(std::string(kPrivatePrefix).size());
    return {};
}

// The list isn't kept; types() reports what is actually written afterwards.
long Pasteboard::declareTypes(const std::vector<std::string>&) { return clearContents(); }

long Pasteboard::clearContents() {
    // The local data must go too, or the next publish() would bring the old formats back to the
    // clipboard.
    d_->own = std::make_unique<QMimeData>();
    if (d_->general) QApplication::clipboard()->clear();
    return ++d_->changeCount;
}

long Pasteboard::changeCount() const { return d_->changeCount; }

std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> r;
    const QMimeData* m = d_->read();
    if (!m) return r;
    for (const QString& f : m->formats()) {
        std::string f8 = f.toStdString();
        if (f8.rfind(kObjectsPrefix, 0) == 0) {
            std::string t = f8.substr(std::string(kObjectsPrefix).size());
            // Listed just when the token still resolves here, so a reader isn't offered objects it
            // can't get.
            if (objectsForType(t)) r.push_back(t);
            continue;
        }
        std::string t = typeForMimeType(f8);
        // Two formats can map to one type: setString_forType writes text with and without a
        // charset, which gives one entry. Formats without a platform type are left out.
        if (!t.empty() && std::find(r.begin(), r.end(), t) == r.end()) r.push_back(t);
    }
    return r;
}

// The caller's order decides: asking for PNG, then string, answers PNG when both are present.
std::optional<std::string> Pasteboard::availableTypeFromArray(const std::vector<std::string>& want) const {
    auto have = types();
    for (auto& t : want)
        if (std::find(have.begin(), have.end(), t) != have.end()) return t;
    return std::nullopt;
}

bool Pasteboard::setData_forType(const Data& data, const std::string& type) {
    d_->write()->setData(QString::fromStdString(mimeTypeForType(type)),
                         QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    ++d_->changeCount;
    d_->publish();
    return true;
}

bool Pasteboard::setString_forType(const std::string& s, const std::string& type) {
    // Adds plain text/plain for programs that don't look for the charset form. It comes first
    // because setData_forType publishes, so both forms go out together with one count.
    if (type == kPasteboardTypeString) d_->write()->setText(QString::fromStdString(s));
    return setData_forType(Data(s.begin(), s.end()), type);
}

bool Pasteboard::setPropertyList_forType(const Value& plist, const std::string& type) {
    auto xml = PropertyList::writeXML(plist);
    // Fails before anything is written, leaving contents and change count as they were.
    if (!xml) return false;
    return setData_forType(xml.value(), type);
}

bool Pasteboard::setObjects_forType(const Array& objects, const std::string& type) {
    // The process id and a running number, such as "4242:7", make the token unique among running
    // processes.
    std::string token = std::to_string(::getpid()) + ":" + std::to_string(++gObjectCounter);
    {
        std::lock_guard lock(gObjectsMutex);
        objectStore()[token] = objects;
        // Keep the store small: older entries go once far behind.
        while (objectStore().size() > 64) objectStore().erase(objectStore().begin());
    }
    // Written after the array is stored, so a reader that sees the token can look it up. The lock
    // is already released, as objectsForType takes the same mutex.
    d_->write()->setData(QString::fromStdString(kObjectsPrefix + mimeSafe(type)), QByteArray::fromStdString(token));
    ++d_->changeCount;
    d_->publish();
    return true;
}

bool Pasteboard::setFilenames(const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    d_->write()->setUrls(urls);
    ++d_->changeCount;
    d_->publish();
    return true;
}

bool Pasteboard::setFilesForFileManager(const std::vector<std::string>& paths, bool cut) {
    QByteArray body = cut ? "cut" : "copy";
    QList<QUrl> urls;
    for (auto& p : paths) {
        QUrl u = QUrl::fromLocalFile(QString::fromStdString(p));
        urls << u;
        body += "\n" + u.toEncoded();
    }
    QMimeData* m = d_->write();
    m->setData(kCopiedFiles, body);
    // The plain URI list serves programs that don't know the file manager format, and filenames()
    // here.
    m->setUrls(urls);
    ++d_->changeCount;
    d_->publish();
    return true;
}

std::optional<Data> Pasteboard::dataForType(const std::string& type) const {
    const QMimeData* m = d_->read();
    QString mime = QString::fromStdString(mimeTypeForType(type));
    if (!m || !m->hasFormat(mime)) {
        // Text offered without the exact charset format is still found, and handed out as UTF-8.
        if (m && type == kPasteboardTypeString && m->hasText()) {
            std::string s = m->text().toStdString();
            return Data(s.begin(), s.end());
        }
        return std::nullopt;
    }
    QByteArray b = m->data(mime);
    return Data(b.begin(), b.end());
}

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const {
    auto d = dataForType(type);
    if (!d) return std::nullopt;
    return std::string(d->begin(), d->end());
}

std::optional<Value> Pasteboard::propertyListForType(const std::string& type) const {
    auto d = dataForType(type);
    if (!d) return std::nullopt;
    auto v = PropertyList::read(*d);
    if (!v) return std::nullopt;
    return v.value();
}

std::optional<Array> Pasteboard::objectsForType(const std::string& type) const {
    const QMimeData* m = d_->read();
    QString mime = QString::fromStdString(kObjectsPrefix + mimeSafe(type));
    if (!m || !m->hasFormat(mime)) return std::nullopt;
    std::string token = m->data(mime).toStdString();
    // Tokens of other processes name nothing here.
    if (token.rfind(std::to_string(::getpid()) + ":", 0) != 0) return std::nullopt;
    std::lock_guard lock(gObjectsMutex);
    auto it = objectStore().find(token);
    if (it == objectStore().end()) return std::nullopt;
    // The array is copied out while the lock is still held.
    return it->second;
}

std::vector<std::string> Pasteboard::filenames() const {
    std::vector<std::string> r;
    const QMimeData* m = d_->read();
    if (!m) return r;
    // URLs that aren't local files, such as web addresses, are skipped.
    for (const QUrl& u : m->urls())
        if (u.isLocalFile()) r.push_back(u.toLocalFile().toStdString());
    return r;
}

std::optional<std::pair<std::vector<std::string>, bool>> Pasteboard::filesForFileManager() const {
    const QMimeData* m = d_->read();
    if (!m || !m->hasFormat(kCopiedFiles)) return std::nullopt;
    QList<QByteArray> lines = m->data(kCopiedFiles).split('\n');
    if (lines.isEmpty()) return std::nullopt;
    bool cut = lines.front().trimmed() == "cut";
    // An unknown verb rejects the entry. Empty data ends here too, since splitting it yields one
    // empty line.
    if (!cut && lines.front().trimmed() != "copy") return std::nullopt;
    std::vector<std::string> paths;
    // Starts after the verb. An empty last line makes an empty URL, which isn't a local file and
    // drops out.
    for (int i = 1; i < lines.size(); ++i) {
        QUrl u = QUrl::fromEncoded(lines[i].trimmed());
        if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
    }
    return std::make_pair(paths, cut);
}

} // namespace pf
