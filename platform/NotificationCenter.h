// NotificationCenter: named notices within the process.
//
// An observer registers a callback for a name (empty = every name) and a
// sender (null = any sender; a pointer identity). post() delivers synchronously
// on the posting thread, to the matching registrations in the order they were
// made. A registration removed during a delivery is not called afterwards; one
// added during a delivery first hears the next post.
//
// A registration ends by itself when its observer or its sender, owned by a
// shared_ptr, is retired. Observers not owned by a shared_ptr at the time they
// register (a registration made in a constructor counts as such) remove
// themselves in their teardown (removeObserver with the observer pointer).
//
// postNotificationOnMainThread_waitUntilDone hands the notice to the main
// thread (waiting or not); from the main thread a waiting post delivers at once.
#pragma once

#include "platform/MainQueue.h"
#include "platform/Object.h"
#include "platform/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pf {

class Notification {
public:
    Notification() = default;
    Notification(std::string name, Object* object = nullptr, Dictionary userInfo = {});

    const std::string& name() const { return name_; }
    // The sender; a sender owned by a shared_ptr is retained by the notice.
    Object* object() const { return object_; }
    template <class T> T* objectAs() const { return dynamic_cast<T*>(object_); }
    const Dictionary& userInfo() const { return userInfo_; }

private:
    std::string name_;
    Object* object_ = nullptr;
    ObjectRef retained_;
    Dictionary userInfo_;
};

// Handle of one registration; an empty token is none.
struct ObserverToken {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `observer` is the owner of the registration (may be null); `name` empty
    // matches every name, `object` null every sender.
    ObserverToken addObserver_selector_name_object(Object* observer, Callback callback,
                                                   const std::string& name, Object* object);
    // A registration without owner; remove it by token.
    ObserverToken addObserverForName_object_usingBlock(const std::string& name, Object* object,
                                                       Callback callback);

    void removeObserver(ObserverToken token);
    // Every registration of `observer`.
    void removeObserver(Object* observer);
    // The registrations of `observer` for `name` (empty = any) and `object` (null = any).
    void removeObserver_name_object(Object* observer, const std::string& name, Object* object);

    void postNotification(const Notification& notification);
    void postNotificationName_object(const std::string& name, Object* object);
    void postNotificationName_object_userInfo(const std::string& name, Object* object,
                                              const Dictionary& userInfo);

    // Delivers on the main thread; `wait` blocks the caller until delivered.
    void postNotificationOnMainThread_waitUntilDone(const Notification& notification, bool wait);

private:
    class Impl;
    std::shared_ptr<Impl> d_;
};

// An observer callback that runs owner's handler on the main thread (at once when
// the notice is posted there, else queued), and nothing once the owner has gone.
template <class T>
NotificationCenter::Callback onMainThread(T* owner, void (T::*handler)(const Notification&))
{
    std::weak_ptr<Object> weak = owner->weak_from_this();
    return [weak, handler](const Notification& n) {
        auto run = [weak, handler, n] {
            if (auto self = std::static_pointer_cast<T>(weak.lock()))
                ((*self).*handler)(n);
        };
        if (isMainThread())
            run();
        else
            mainQueue().async(run);
    };
}

} // namespace pf
