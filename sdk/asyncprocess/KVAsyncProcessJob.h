// KVAsyncProcessJob: what the job window asks of a background job. A job does its
// work on a thread of its own once runJob is called and reports through status:
// 0..99 percent done, 100 done without errors, a negative number done with that
// many failed files. cancelJob stops what is left. A job that fails a file posts
// "kvAsyncProcessJobFailedTaskNotification" (object: the job).
#pragma once

#include "platform/Value.h"

#include <memory>
#include <string>

class KVAsyncProcessWindowController;

inline const char* const kKVAsyncProcessJobFailedTaskNotification = "kvAsyncProcessJobFailedTaskNotification";

class KVAsyncProcessJob {
public:
    virtual ~KVAsyncProcessJob() = default;
    // When the job was made (shown in the window).
    virtual pf::Date shootingDateAndTime() const = 0;
    virtual std::string detail() const = 0;
    virtual int status() const = 0;
    virtual int numberOfFiles() const = 0;
    virtual void setAsyncProcessWindowController(KVAsyncProcessWindowController* controller) = 0;
    virtual KVAsyncProcessWindowController* asyncProcessWindowController() const = 0;
    virtual bool cancelJob() = 0;
    virtual bool runJob() = 0;
    virtual bool isCancel() const = 0;
    virtual std::string completeMessage() const = 0;

    static bool isFinishedStatus(int status) { return status >= 100 || status < 0; }
};
using KVAsyncProcessJobRef = std::shared_ptr<KVAsyncProcessJob>;
