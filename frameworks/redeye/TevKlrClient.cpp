#include "frameworks/redeye/TevKlrClient.h"

TevKlrClient::TevKlrClient() = default;

TevKlrClient::~TevKlrClient()
{
    klr_.reset();
    if (task_ && task_->processIdentifier() > 0 && task_->isRunning())
        task_->terminate(2.0);
    if (!workingDirectory_.empty())
        (void)fileManager_.removeItemAtPath(workingDirectory_);
}
