// Notification centre: registrations kept in order, delivered on the posting thread.
#include "platform/NotificationCenter.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace pf {

// Keeps registrations in one ordered list and delivers each notice to those whose name and sender
// match. A post gathers its targets under the mutex and calls them after letting it go, so a
// callback can itself add, remove or post. Removal takes a registration off the list and sets a
// flag that posts under way test before calling it. Observers and senders owned by a shared_ptr
// are followed through weak references, and a post that meets a vanished one sweeps the list.
Notification::Notification(std::string name, Object* object, Dictionary userInfo)
    : name_(std::move(name))
    , object_(object)
    , userInfo_(std::move(userInfo))
{
    // An object not owned by a shared_ptr yields null here, so the notice then holds just the bare
    // pointer.
    if (object_)
        retained_ = object_->weak_from_this().lock();
}

namespace {

// Shared by the list and by posts under way, so it outlives its removal during a delivery. The raw
// pointers serve for identity comparison, the weak ones for lifetime; removed is atomic because
// post() reads it outside the mutex.
struct Registration {
    std::uint64_t id = 0;
    Object* observer = nullptr;
    std::weak_ptr<Object> observerWeak;
    bool observerTracked = false;
    std::string name;
    Object* object = nullptr;
    std::weak_ptr<Object> objectWeak;
    bool objectTracked = false;
    NotificationCenter::Callback callback;
    std::atomic<bool> removed{false};

    bool retired() const
    {
        // The tracked flags are needed because a weak pointer that was never set also counts as
        // expired; without them an unowned observer would look gone.
        return (observerTracked && observerWeak.expired()) || (objectTracked && objectWeak.expired());
    }
};

std::weak_ptr<Object> weakOf(Object* o, bool& tracked)
{
    std::weak_ptr<Object> w;
    if (o)
        w = o->weak_from_this();
    tracked = o && !w.expired();
    return w;
}

} // namespace

class NotificationCenter::Impl {
public:
    std::mutex mutex;
    std::vector<std::shared_ptr<Registration>> registrations;
    std::uint64_t nextId = 1;

    ObserverToken add(Object* observer, Callback callback, const std::string& name, Object* object)
    {
        // An empty callback would throw when called, so it is refused with an empty token.
        if (!callback)
            return {};
        auto r = std::make_shared<Registration>();
        r->observer = observer;
        r->observerWeak = weakOf(observer, r->observerTracked);
        r->name = name;
        r->object = object;
        r->objectWeak = weakOf(object, r->objectTracked);
        r->callback = std::move(callback);
        std::lock_guard<std::mutex> g(mutex);
        // Ids start at 1, which leaves 0 to mean no registration.
        r->id = nextId++;
        registrations.push_back(r);
        return ObserverToken{r->id};
    }

    template <class Pred> void removeIf(Pred pred)
    {
        // Declared before the guard and so destroyed after it: an object captured by a callback
        // may call removeObserver in its destructor, which would lock this mutex again.
        std::vector<std::shared_ptr<Registration>> dropped; // callbacks released outside the lock
        std::lock_guard<std::mutex> g(mutex);
        // Stable, because list order is delivery order: dropping B from A, B, C, D keeps A, C, D.
        auto it = std::stable_partition(registrations.begin(), registrations.end(),
                                        [&](const std::shared_ptr<Registration>& r) { return !pred(*r); });
        for (auto j = it; j != registrations.end(); ++j) {
            (*j)->removed = true;
            dropped.push_back(*j);
        }
        registrations.erase(it, registrations.end());
    }

    void post(const Notification& n)
    {
        // A registration added by a callback is not in this copy and so waits for the next post.
        std::vector<std::shared_ptr<Registration>> targets;
        {
            std::lock_guard<std::mutex> g(mutex);
            for (auto& r : registrations) {
                if (r->removed)
                    continue;
                if (!r->name.empty() && r->name != n.name())
                    continue;
                if (r->object && r->object != n.object())
                    continue;
                targets.push_back(r);
            }
        }
        bool sawRetired = false;
        for (auto& r : targets) {
            // Tested again here, since an earlier callback or another thread may have removed it
            // after the copy was made.
            if (r->removed)
                continue;
            // Holds the observer for the length of the callback, even if its last other owner lets
            // go meanwhile.
            ObjectRef keepObserver;
            if (r->observerTracked) {
                keepObserver = r->observerWeak.lock();
                if (!keepObserver) {
                    sawRetired = true;
                    continue;
                }
            }
            // A retired sender filter must not match a newcomer at the same address.
            if (r->objectTracked && r->objectWeak.expired()) {
                sawRetired = true;
                continue;
            }
            r->callback(n);
        }
        // Runs after the mutex is released, as removeIf takes it. It clears every retired
        // registration, not just those met in this post.
        if (sawRetired)
            removeIf([](const Registration& r) { return r.retired(); });
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter; // lives until exit
    return *center;
}

NotificationCenter::NotificationCenter()
    : d_(std::make_shared<Impl>())
{
}

NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver_selector_name_object(Object* observer, Callback callback,
                                                                   const std::string& name, Object* object)
{
    return d_->add(observer, std::move(callback), name, object);
}

ObserverToken NotificationCenter::addObserverForName_object_usingBlock(const std::string& name, Object* object,
                                                                       Callback callback)
{
    return d_->add(nullptr, std::move(callback), name, object);
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    if (!token)
        return;
    d_->removeIf([&](const Registration& r) { return r.id == token.id; });
}

void NotificationCenter::removeObserver(Object* observer)
{
    if (!observer)
        return;
    d_->removeIf([&](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver_name_object(Object* observer, const std::string& name, Object* object)
{
    if (!observer)
        return;
    d_->removeIf([&](const Registration& r) {
        return r.observer == observer && (name.empty() || r.name == name) && (!object || r.object == object);
    });
}

void NotificationCenter::postNotification(const Notification& notification) { d_->post(notification); }

void NotificationCenter::postNotificationName_object(const std::string& name, Object* object)
{
    d_->post(Notification(name, object));
}

void NotificationCenter::postNotificationName_object_userInfo(const std::string& name, Object* object,
                                                              const Dictionary& userInfo)
{
    d_->post(Notification(name, object, userInfo));
}

void NotificationCenter::postNotificationOnMainThread_waitUntilDone(const Notification& notification, bool wait)
{
    // Delivered directly, because queueing and then waiting on the main thread would block the
    // thread that has to run the block.
    if (wait && isMainThread()) {
        d_->post(notification);
        return;
    }
    // A queued notice does not keep the centre alive and is dropped if the centre goes first. The
    // notice is captured by value, so the caller's own may go out of scope.
    std::weak_ptr<Impl> weak = d_;
    auto deliver = [weak, notification] {
        if (auto impl = weak.lock())
            impl->post(notification);
    };
    if (wait)
        mainQueue().sync(deliver);
    else
        mainQueue().async(deliver);
}

} // namespace pf
