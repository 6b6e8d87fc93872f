// Distributed Objects: a root object vended under a name on the session bus,
// and proxies that call it by method name from other processes.
//
// A server makes a Connection, sets its root object (a table of methods by
// name) and registers a name; requests are served on the main thread's run
// loop, one at a time. Only callers of the server's own user are served (the
// bus tells the caller's uid); others get an access-denied error.
//
// A client looks the name up with the bounded polls it chooses. A proxy is
// handed out only when the name's owner runs as this user and, when the
// client started the helper itself, only when the owner's pid is the pid it
// started: a look-alike that took the name first is refused. Calls are
// synchronous, go to the owner found at look-up time, and may come from any
// thread. Arguments and results are plain values: nil, bool, 32/64-bit signed
// and unsigned integers, doubles, strings and byte data. Method names are the
// selector's parts joined with underscores.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace pf {

class RemoteValue {
public:
    enum class Type { Nil, Bool, Int32, UInt32, Int64, UInt64, Double, String, Data };

    RemoteValue() = default;
    RemoteValue(std::nullptr_t) {}
    RemoteValue(bool b) : v_(b) {}
    RemoteValue(std::int32_t i) : v_(i) {}
    RemoteValue(std::uint32_t i) : v_(i) {}
    RemoteValue(std::int64_t i) : v_(i) {}
    RemoteValue(std::uint64_t i) : v_(i) {}
    RemoteValue(double d) : v_(d) {}
    RemoteValue(const char* s) : v_(std::string(s ? s : "")) {}
    RemoteValue(std::string s) : v_(std::move(s)) {}
    RemoteValue(pf::Data d) : v_(std::move(d)) {}
    static RemoteValue stringOrNil(const std::optional<std::string>& s) { return s ? RemoteValue(*s) : RemoteValue(); }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNil() const { return type() == Type::Nil; }
    // Integers of any width convert when the value fits; bool only from Bool.
    std::optional<bool> toBool() const;
    std::optional<std::int64_t> toInteger() const;
    std::optional<std::uint64_t> toUnsigned() const;
    std::optional<double> toDouble() const; // integers widen
    std::optional<std::string> toString() const;
    std::optional<pf::Data> toData() const;

    bool operator==(const RemoteValue& o) const { return v_ == o.v_; }
    std::string description() const;

private:
    std::variant<std::monostate, bool, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, double,
                 std::string, pf::Data>
        v_;
};

using RemoteArguments = std::vector<RemoteValue>;

// A method's answer: a value, or a failure the caller receives as an error.
using RemoteMethod = std::function<Result<RemoteValue>(const RemoteArguments&)>;

// The vended object: its methods by name.
class RemoteObject : public Object {
public:
    std::string className() const override { return "RemoteObject"; }
    void addMethod(const std::string& name, RemoteMethod method);
    bool respondsTo(const std::string& name) const;
    Result<RemoteValue> invoke(const std::string& name, const RemoteArguments& args) const;

private:
    std::map<std::string, RemoteMethod> methods_;
};

class DistantObject;

class Connection : public Object {
public:
    std::string className() const override { return "Connection"; }
    Connection();
    ~Connection() override; // releases the name

    void setRootObject(std::shared_ptr<RemoteObject> root);
    std::shared_ptr<RemoteObject> rootObject() const;
    // pid > 0: only that process is served (a helper that serves its starter alone).
    void setServedProcess(pid_t pid);
    // Takes the name on the session bus; fails when there is no bus, the name is
    // malformed or another process holds it.
    Status registerName(const std::string& name);
    void invalidate();

    // One look-up. host must be empty (the local host). expectedPid > 0: the name's
    // owner must be that process.
    static Result<std::shared_ptr<DistantObject>> rootProxyForConnectionWithRegisteredName_host(
        const std::string& name, const std::string& host, pid_t expectedPid = 0);

    struct LookUp {
        int tries = 10;
        double firstDelay = 0.0; // seconds before the first try
        double delay = 0.1;      // seconds before every later try
        pid_t expectedPid = 0;
    };
    // Polls until a proxy is found or the tries are used up; answers the last reason.
    static Result<std::shared_ptr<DistantObject>> lookUpRootProxy(const std::string& name, const LookUp& how);

    class Impl;

private:
    std::unique_ptr<Impl> d_;
};

class DistantObject : public Object {
public:
    std::string className() const override { return "DistantObject"; }
    // Synchronous call; timeout in seconds (< 0: the bus default of 25 s; 0: no limit).
    Result<RemoteValue> call(const std::string& method, const RemoteArguments& args = {}, double timeout = -1) const;
    pid_t ownerProcessIdentifier() const { return pid_; }
    const std::string& registeredName() const { return name_; }

    DistantObject(std::string name, std::string uniqueOwner, pid_t pid);

private:
    std::string name_;
    std::string owner_;
    pid_t pid_;
};

} // namespace pf
