/*
 * Drops the helper's proxy before ending its process and removing its folder.
 */
#include "frameworks/redeye/TevKlrClient.h"

#include "sdk/helperipc/ZRHelperProcess.h"

TevKlrClient::TevKlrClient() = default;

TevKlrClient::~TevKlrClient()
{
    klr_.reset();
    ZRHelperProcess::end(task_, workingDirectory_, fileManager_);
}
