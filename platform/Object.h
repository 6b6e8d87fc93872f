// Object: the common base of the platform's reference-counted objects.
//
// A retained reference is a std::shared_ptr; a reference that is not retained
// (delegates, observers) is a std::weak_ptr or a plain pointer the owner clears.
// className() names the concrete class; keyed archives and responds-to style
// checks rely on it.
#pragma once

#include <memory>
#include <string>

namespace pf {

class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    virtual std::string className() const { return "Object"; }
    virtual bool isEqual(const Object& other) const { return this == &other; }
};

using ObjectRef = std::shared_ptr<Object>;

} // namespace pf
