// UserDefaults: the application's settings, looked up by string key.
//
// Two domains are searched in order: the application domain, persisted as an XML
// property list (by default "$XDG_CONFIG_HOME/TEVARNE/<domain>.plist"), then the
// registration domain of factory values (registerDefaults), which lives only in
// memory. Writes change the application domain and post
// "NSUserDefaultsDidChangeNotification" (object: these defaults) on the writing
// thread; synchronize() stores pending writes and takes in changes other processes
// made to the file.
//
// A settings file that cannot be read is never overwritten blindly: loadError()
// tells why, and the next store first moves the damaged file aside to
// "<file>.damaged" (numbered when that exists) so nothing of it is lost.
//
// Getters in the platform's style answer 0, NO or an empty value for a missing key;
// the optional... getters answer std::nullopt for a missing key or a value of
// another kind. All operations may be called from any thread.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {

class UserDefaults : public Object {
public:
    static constexpr const char* kDidChangeNotification = "NSUserDefaultsDidChangeNotification";
    static constexpr const char* kApplicationDomain = "com.tevarne.TEVARNELumio3";

    // The application's defaults, on the file for kApplicationDomain.
    static UserDefaults& standardUserDefaults();
    // Where a domain's file lives: the preferences folder, "TEVARNE", "<domain>.plist".
    static std::string filePathForDomain(const std::string& domainName);

    UserDefaults(std::string domainName, std::string filePath);
    ~UserDefaults() override;

    std::string className() const override { return "UserDefaults"; }
    const std::string& domainName() const;
    const std::string& filePath() const;

    // Adds the entries to the registration domain (later registrations win per key).
    void registerDefaults(const Dictionary& defaults);
    // The registration domain as it stands.
    Dictionary registeredDefaults() const;

    // The stored value, else the registered one, else nil.
    Value objectForKey(const std::string& key) const;
    // A nil value removes the key.
    void setObject_forKey(const Value& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void setBool_forKey(bool value, const std::string& key);
    void setInteger_forKey(std::int64_t value, const std::string& key);
    void setDouble_forKey(double value, const std::string& key);

    // Numbers convert among themselves; strings read as numbers the way the platform
    // reads them ("YES"/"true" and leading digits).
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    // Strings, and numbers in their decimal form; else empty.
    std::string stringForKey(const std::string& key) const;
    Array arrayForKey(const std::string& key) const;
    Dictionary dictionaryForKey(const std::string& key) const;
    Data dataForKey(const std::string& key) const;

    std::optional<bool> optionalBoolForKey(const std::string& key) const;
    std::optional<std::int64_t> optionalIntegerForKey(const std::string& key) const;
    std::optional<double> optionalDoubleForKey(const std::string& key) const;
    std::optional<std::string> optionalStringForKey(const std::string& key) const;

    // A rectangle kept as its string form "{{x, y}, {w, h}}"; NSRect_forKey answers
    // whether one is stored (a string that does not read as a rectangle is none).
    std::optional<Rect> NSRect_forKey(const std::string& key) const;
    void setNSRect_forKey(const Rect& rect, const std::string& key);

    // Stores pending writes (atomically) and reads what other processes stored;
    // answers whether the writes were stored. A failed store keeps the writes for the
    // next one and is reported once until a store succeeds again: on stderr and by
    // kStoreDidFailNotification (object: these defaults, "reason" in the user info).
    bool synchronize();
    static constexpr const char* kStoreDidFailNotification = "pf.UserDefaultsStoreDidFailNotification";
    // Why the last store failed; empty when it succeeded.
    std::string storeError() const;
    // Why the settings file could not be read at the last load; empty when it could.
    std::string loadError() const;

private:
    class Impl;
    std::unique_ptr<Impl> d_;

    void changed();
    void storeFailed(const std::string& reason);
};

} // namespace pf
