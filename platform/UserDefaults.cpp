/*
 * Keeps a dictionary of settings in a property-list file, with typed reads that convert between
 * numbers and strings. Reads look in the stored values first and then in the registered defaults,
 * which are not written to the file. Writes change memory and a list of pending changes, post a
 * notification, and reach the file when sync runs, from synchronize or the destructor. sync
 * re-reads a file that has changed, lays the pending writes over it and replaces it while holding
 * a lock file. One mutex guards the shared state, and notifications are posted after it is
 * released.
 */
#include "platform/Path.h"
#include "platform/UserDefaults.h"

#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include <locale.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pf {

namespace {

// Tells whether the file changed since it was last read or written. Device and inode are compared
// as well, so that a file swapped in whole is noticed even at the same size.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const std::string& path)
{
    FileStamp s;
    struct stat st {};
    // Any failure of stat counts as a missing file. Two such stamps are equal, so a file that
    // stays missing is not read again.
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// An exclusive lock on a file beside the settings, shared by every process that
// stores them; released when it goes.
class CrossProcessLock {
public:
    CrossProcessLock() = default;
    CrossProcessLock(const CrossProcessLock&) = delete;
    CrossProcessLock& operator=(const CrossProcessLock&) = delete;
    ~CrossProcessLock()
    {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    // Call it once per object: a second call would overwrite fd_ and leave the first descriptor
    // open.
    Status acquire(const std::string& lockPath)
    {
        // O_CLOEXEC matters for the lock: flock belongs to the open file, so a program started
        // meanwhile would otherwise inherit it and keep it locked after our close.
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd_ < 0) return Error::fromErrno("cannot lock the settings " + lockPath);
        // Waits until the other holder is done; a signal may interrupt the wait, which is then
        // taken up again.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) return Error::fromErrno("cannot lock the settings " + lockPath);
        }
        return {};
    }

private:
    int fd_ = -1;
};

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, so the answer does not depend on the locale.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The leading integer of a string, as the platform's integerValue reads it: optional
// whitespace and sign, then digits; none gives 0, overflow clamps.
std::int64_t leadingInteger(std::string_view s)
{
    s = trimmed(s);
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        const int digit = c - '0';
        // Tested before multiplying, so v cannot overflow. With v = 922337203685477580 a digit 7
        // still fits and gives INT64_MAX; for a digit 8 the limit is 922337203685477579, so the
        // result is clamped.
        if (v > (INT64_MAX - digit) / 10) return neg ? INT64_MIN : INT64_MAX;
        v = v * 10 + digit;
    }
    return neg ? -v : v;
}

double leadingDouble(std::string_view s)
{
    s = trimmed(s);
    // from_chars accepts a leading minus but no plus.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars leaves v untouched when out of range, so strtod answers instead: "1e999" gives
    // infinity, "1e-999" gives 0. The C locale keeps the point as decimal sign whatever the user's
    // locale is.
    if (r.ec == std::errc::result_out_of_range) {
        std::string z(s);
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return strtod_l(z.c_str(), nullptr, cLocale);
    }
    return r.ec == std::errc() ? v : 0.0;
}

// Other words count by their leading integer: "2" is true, "no" and "0" are false. Types other
// than number and string give nullopt, so that callers can tell them from false.
std::optional<bool> boolOf(const Value& v)
{
    if (v.isNumber()) return v.toBool();
    if (v.isString()) {
        const std::string_view s = trimmed(v.stringValue());
        if (equalsNoCase(s, "yes") || equalsNoCase(s, "true")) return true;
        return leadingInteger(s) != 0;
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerOf(const Value& v)
{
    if (v.isNumber()) {
        if (auto i = v.toInteger()) return i;
        const double d = v.realValue(); // out of range: clamp, as the platform does
        if (std::isnan(d)) return 0;
        return d > 0 ? INT64_MAX : INT64_MIN;
    }
    if (v.isString()) {
        const std::string_view s = trimmed(v.stringValue());
        if (equalsNoCase(s, "yes") || equalsNoCase(s, "true")) return 1;
        return leadingInteger(s);
    }
    return std::nullopt;
}

// Words are not understood here: "yes" gives 0.0, though integerOf makes it 1.
std::optional<double> doubleOf(const Value& v)
{
    if (v.isNumber()) return v.toReal();
    if (v.isString()) return leadingDouble(v.stringValue());
    return std::nullopt;
}

std::optional<std::string> stringOf(const Value& v)
{
    switch (v.type()) {
    case Value::Type::String: return v.stringValue();
    case Value::Type::Bool: return std::string(v.boolValue() ? "1" : "0");
    case Value::Type::Integer: return std::to_string(v.integerValue());
    case Value::Type::Real: {
        char buf[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, so 0.1 gives "0.1".
        auto r = std::to_chars(buf, buf + sizeof buf, v.realValue());
        return std::string(buf, r.ptr);
    }
    default: return std::nullopt;
    }
}

} // namespace

// The rule to keep is that `stored` equals `disk` with `pending` applied; whoever changes one of
// them restores it before releasing the mutex. The methods here don't lock the mutex themselves:
// callers already hold it.
class UserDefaults::Impl {
public:
    std::string domain;
    std::string path;

    mutable std::mutex mutex;
    Dictionary registered;
    Dictionary disk;    // the file's contents as last read or written
    Dictionary stored;  // disk with the pending writes applied
    // A removal needs its own entry, or the next re-read of the file would bring the key back.
    std::map<std::string, std::optional<Value>> pending; // nullopt: removed
    FileStamp stamp;
    bool loaded = false;
    bool damaged = false;
    std::string loadError;
    std::string storeError; // of the last store; set while stores fail

    // Reads the file into `disk`; a damaged file leaves `disk` empty and says why.
    void readDisk()
    {
        // Taken before reading: a change made in between then shows as a different stamp at the
        // next sync. Taken afterwards, the stamp would hide it.
        stamp = stampOf(path);
        disk.clear();
        damaged = false;
        loadError.clear();
        if (!stamp.exists) return;
        auto r = PropertyList::readFromFile(path);
        if (r && r->isDictionary()) {
            disk = r->dictionaryValue();
            return;
        }
        damaged = true;
        loadError = r ? path + ": the settings are not a dictionary" : r.errorMessage();
        std::fprintf(stderr, "UserDefaults: %s; the file is kept and set aside before the next save\n",
                     loadError.c_str());
    }

    // Pending writes win over the file: disk {a: 1, b: 2} with pending {a: 5, b: removed} gives
    // stored {a: 5}.
    void applyPending()
    {
        stored = disk;
        for (const auto& [k, v] : pending) {
            if (v) stored.insert_or_assign(k, *v);
            else stored.erase(k);
        }
    }

    void ensureLoaded()
    {
        if (loaded) return;
        // Set whatever the outcome, so a missing or damaged file is not read again at every
        // access; later changes to the file are picked up by sync.
        loaded = true;
        readDisk();
        applyPending();
    }

    // A free name beside the file for its damaged copy.
    std::string damagedCopyPath() const
    {
        std::string candidate = path + ".damaged";
        for (int n = 1; n < 1000; ++n) {
            struct stat st {};
            // lstat makes a dangling link count as taken. If no name proves free, the empty answer
            // makes sync fail rather than write over the damaged file.
            if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
            candidate = path + ".damaged-" + std::to_string(n);
        }
        return {};
    }

    // Under the mutex. Answers whether the visible values changed through the file.
    // Storing holds the file's lock across processes from the re-read to the
    // rename, so a key another process just stored is merged, never overwritten;
    // readers need no lock, since the file is always replaced whole.
    Status sync(bool& externalChange)
    {
        externalChange = false;
        ensureLoaded();
        const Dictionary before = stored;
        // Declared at function level so that the lock lasts until sync returns, past the last
        // stamp. With nothing pending it is not taken, and a plain refresh creates neither folder
        // nor lock file.
        CrossProcessLock lock;
        if (!pending.empty()) {
            std::error_code ec;
            // The error code is not looked at: if the folder is still missing, opening the lock
            // file fails and reports it.
            if (const std::string folder = path::parent(path); !folder.empty())
                std::filesystem::create_directories(folder, ec);
            if (Status locked = lock.acquire(path + ".lock"); !locked) return locked;
        }
        // Suppose a = 1 is pending and another process has stored b = 3: the re-read gives disk
        // {b: 3}, applyPending gives {a: 1, b: 3}, and b counts as an external change.
        if (!(stampOf(path) == stamp)) readDisk();
        applyPending();
        // `before` held the pending writes already: any difference came through the file.
        externalChange = !(Value(stored) == Value(before));
        if (pending.empty()) return {};
        // The text itself is not used. Trying the conversion first means that values which cannot
        // be written fail here, while a damaged file is still in its place.
        auto data = PropertyList::writeXML(stored);
        if (!data) return data.error();
        if (damaged) {
            const std::string aside = damagedCopyPath();
            if (aside.empty() || ::rename(path.c_str(), aside.c_str()) != 0)
                return Error::fromErrno("cannot set the damaged settings file " + path + " aside");
        }
        auto st = PropertyList::writeToFile(stored, path, PropertyListFormat::XML, true);
        // On failure the pending writes stay, so the next sync tries them again.
        if (!st) return st;
        disk = stored;
        pending.clear();
        damaged = false;
        // Without the new stamp, the next sync would take our own write for a change and read the
        // file again.
        stamp = stampOf(path);
        return {};
    }
};

UserDefaults& UserDefaults::standardUserDefaults()
{
    static UserDefaults defaults(kApplicationDomain, filePathForDomain(kApplicationDomain));
    return defaults;
}

std::string UserDefaults::filePathForDomain(const std::string& domainName)
{
    return folderPath(FolderKind::Preferences) + "/TEVARNE/" + domainName + ".plist";
}

UserDefaults::UserDefaults(std::string domainName, std::string filePath) : d_(std::make_unique<Impl>())
{
    d_->domain = std::move(domainName);
    d_->path = std::move(filePath);
}

UserDefaults::~UserDefaults()
{
    // Writes not yet stored are kept, as the platform stores them before it quits.
    std::lock_guard lock(d_->mutex);
    // Only stores; no notification is posted while the object is being torn down.
    if (!d_->pending.empty()) {
        bool external;
        auto st = d_->sync(external);
        if (!st) std::fprintf(stderr, "UserDefaults: %s\n", st.errorMessage().c_str());
    }
}

const std::string& UserDefaults::domainName() const { return d_->domain; }
const std::string& UserDefaults::filePath() const { return d_->path; }

void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    std::lock_guard lock(d_->mutex);
    // Merges key by key: a later registration replaces the same key and leaves the others. No
    // change is posted.
    for (const auto& [k, v] : defaults) d_->registered.insert_or_assign(k, v);
}

Dictionary UserDefaults::registeredDefaults() const
{
    std::lock_guard lock(d_->mutex);
    return d_->registered;
}

Value UserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard lock(d_->mutex);
    d_->ensureLoaded();
    // A removed key is gone from `stored`, so its registered default shows again; with neither,
    // the answer is a nil Value.
    auto it = d_->stored.find(key);
    if (it != d_->stored.end()) return it->second;
    auto r = d_->registered.find(key);
    return r != d_->registered.end() ? r->second : Value();
}

void UserDefaults::setObject_forKey(const Value& value, const std::string& key)
{
    if (value.isNil()) {
        removeObjectForKey(key);
        return;
    }
    // A value the settings file cannot hold would block every later save.
    auto check = PropertyList::writeXML(value);
    // A refused value leaves the old one in place and posts no change.
    if (!check) {
        std::fprintf(stderr, "UserDefaults: not storing \"%s\": %s\n", key.c_str(), check.errorMessage().c_str());
        return;
    }
    {
        std::lock_guard lock(d_->mutex);
        d_->ensureLoaded();
        // Both are updated together: `stored` makes the value visible to reads at once, `pending`
        // carries it through a re-read to the file.
        d_->pending.insert_or_assign(key, value);
        d_->stored.insert_or_assign(key, value);
    }
    // Posted outside the block because the mutex is not recursive: an observer that reads a
    // setting in the same thread would deadlock. It is posted even when the value is the same as
    // before.
    changed();
}

void UserDefaults::removeObjectForKey(const std::string& key)
{
    {
        std::lock_guard lock(d_->mutex);
        d_->ensureLoaded();
        // Recorded even if the key is not there now, since another process may have added it to
        // the file in the meantime.
        d_->pending.insert_or_assign(key, std::nullopt);
        d_->stored.erase(key);
    }
    changed();
}

void UserDefaults::setBool_forKey(bool value, const std::string& key) { setObject_forKey(Value(value), key); }
void UserDefaults::setInteger_forKey(std::int64_t value, const std::string& key) { setObject_forKey(Value(value), key); }
void UserDefaults::setDouble_forKey(double value, const std::string& key) { setObject_forKey(Value(value), key); }

// The fallbacks here and below apply only when neither the stored nor the registered value can be
// converted. A stored value of the wrong type does not fall back to the registered default.
bool UserDefaults::boolForKey(const std::string& key) const { return optionalBoolForKey(key).value_or(false); }
std::int64_t UserDefaults::integerForKey(const std::string& key) const { return optionalIntegerForKey(key).value_or(0); }
double UserDefaults::doubleForKey(const std::string& key) const { return optionalDoubleForKey(key).value_or(0.0); }
std::string UserDefaults::stringForKey(const std::string& key) const { return optionalStringForKey(key).value_or(""); }

Array UserDefaults::arrayForKey(const std::string& key) const { return objectForKey(key).arrayValue(); }
Dictionary UserDefaults::dictionaryForKey(const std::string& key) const { return objectForKey(key).dictionaryValue(); }
Data UserDefaults::dataForKey(const std::string& key) const { return objectForKey(key).dataValue(); }

std::optional<bool> UserDefaults::optionalBoolForKey(const std::string& key) const { return boolOf(objectForKey(key)); }
std::optional<std::int64_t> UserDefaults::optionalIntegerForKey(const std::string& key) const
{
    return integerOf(objectForKey(key));
}
std::optional<double> UserDefaults::optionalDoubleForKey(const std::string& key) const
{
    return doubleOf(objectForKey(key));
}
std::optional<std::string> UserDefaults::optionalStringForKey(const std::string& key) const
{
    return stringOf(objectForKey(key));
}

std::optional<Rect> UserDefaults::NSRect_forKey(const std::string& key) const
{
    const Value v = objectForKey(key);
    // Rectangles are stored as text, so a value of another type gives nullopt.
    if (!v.isString()) return std::nullopt;
    return rectFromString(v.stringValue());
}

void UserDefaults::setNSRect_forKey(const Rect& rect, const std::string& key)
{
    setObject_forKey(Value(stringFromRect(rect)), key);
}

bool UserDefaults::synchronize()
{
    bool external = false;
    Status st;
    bool firstFailure = false;
    {
        std::lock_guard lock(d_->mutex);
        st = d_->sync(external);
        if (st) {
            d_->storeError.clear();
        } else {
            // Only the first failure in a row is announced; a success clears storeError, so a
            // later failure is announced again.
            firstFailure = d_->storeError.empty();
            d_->storeError = st.errorMessage();
        }
    }
    // Can be true even when storing failed, because sync merges the file's changes into the
    // visible values before it writes.
    if (external) changed();
    if (firstFailure) storeFailed(st.errorMessage());
    return st.ok();
}

std::string UserDefaults::storeError() const
{
    std::lock_guard lock(d_->mutex);
    return d_->storeError;
}

void UserDefaults::storeFailed(const std::string& reason)
{
    std::fprintf(stderr, "UserDefaults: settings not stored: %s\n", reason.c_str());
    NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kStoreDidFailNotification, this,
                                                                             Dictionary{{"reason", Value(reason)}});
}

std::string UserDefaults::loadError() const
{
    std::lock_guard lock(d_->mutex);
    // Damage is only noticed by reading, so the file is loaded before answering.
    d_->ensureLoaded();
    return d_->loadError;
}

void UserDefaults::changed()
{
    NotificationCenter::defaultCenter().postNotificationName_object(kDidChangeNotification, this);
}

} // namespace pf
