// ZRZKSignInMemory: what the application's delegate keeps of the last sign-in to the
// photo storage service, so that other parts of the program (online print) reach the
// service with the same sign-in. A plug-in finds it by asking whether the application
// delegate implements it; the application implements it.
//
// Setting a value other than the one kept records now as the date of the last sign-in;
// both values are answered only while that date lies on the current local calendar day.
#pragma once

#include <optional>
#include <string>

class ZRZKSignInMemory {
public:
    virtual ~ZRZKSignInMemory() = default;
    virtual void setZKLoginID(const std::string& loginID) = 0;
    virtual void setZKUUID(const std::string& uuid) = 0;
    virtual std::optional<std::string> zkLoginID() const = 0;
    virtual std::optional<std::string> zkUUID() const = 0;

    // The application delegate's memory, or null when it has none.
    static ZRZKSignInMemory* applicationMemory();
};
