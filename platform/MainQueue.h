// MainQueue: blocks handed to the main thread.
//
// async() may be called from any thread; the blocks run on the main thread in
// the order they were queued, in every run-loop mode (modal loops included).
// sync() waits until the block has run; called on the main thread it runs the
// block at once.
#pragma once

#include <functional>

namespace pf {

class MainQueue {
public:
    void async(std::function<void()> block);
    void sync(const std::function<void()>& block);
};

MainQueue& mainQueue();
bool isMainThread();

} // namespace pf
