/*
 * Compares one person's stored feature data with that of the unregistered face groups and posts a
 * single notification if at least one group reaches the person's threshold. The run first reads
 * the person's record and data from the catalogue, then asks for a helper client only when there
 * are groups to compare, and posts last of all. A failed read, an empty feature blob or a
 * cancellation ends it without a notification.
 */
#include "sdk/batch/TevSearchSimilarFeaturePointGroupOperation.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/faceclient/TevKlfManager.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

double TevSearchSimilarFeaturePointGroupOperation::thresholdOfOptionWord(std::uint32_t option)
{
    const std::uint32_t thousandths = option & 0xffffu;
    return thousandths ? thousandths / 1000.0 : kDefaultThreshold;
}

void TevSearchSimilarFeaturePointGroupOperation::main()
{
    // Read once, so that a setIndividualID during the run can't mix two people's data.
    const std::uint64_t person = individualID_;
    if (!person || !TevDatabase::isLibraryInitialized() || isCancelled())
        return;
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK)
        return;
    TevDB4Ref<ITevDB4IndividualDBRecord> record;
    std::uint32_t option = 0;
    pf::Data target;
    if (faces->GetIndividual(person, 1, record.put()) != kTevDB4_OK || record->GetOption(&option) != kTevDB4_OK ||
        faces->GetIndividualFeatureData(person, 1, &target) != kTevDB4_OK || target.empty())
        return;
    const double threshold = thresholdOfOptionWord(option);
    TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
    if (faces->GetUnregisteredFaceFeatureGroupList(1, &groups, 0) != kTevDB4_OK)
        return;
    std::unique_ptr<TevKlfClient> client;
    if (groups.count)
        if (auto manager = TevKlfManager::sharedManager())
            client = manager->launchClient();
    bool found = false;
    // Without a client the loop makes no pass, and the list is still released below.
    for (std::uint32_t i = 0; client && i < groups.count && !isCancelled(); ++i) {
        std::uint64_t id = 0;
        pf::Data feature;
        if (!groups.records[i] || groups.records[i]->GetGroupID(&id) != kTevDB4_OK ||
            groups.records[i]->GetFeaturePointData(&feature) != kTevDB4_OK)
            continue;
        ++compared_;
        // A find doesn't end the loop: compared_ goes on counting the readable groups until the
        // list ends or the run is cancelled.
        if (client->bestPairScoreOfRun_withRun(target, feature) >= threshold)
            found = true;
    }
    TevDB4ClearRecordArray(&groups);
    if (!found || isCancelled())
        return;
    // The notice names this operation: it lives until the main thread has handed the
    // notice out, though its queue lets go of it when this returns.
    auto self = std::dynamic_pointer_cast<TevSearchSimilarFeaturePointGroupOperation>(weak_from_this().lock());
    // No shared pointer owns the operation here, so nothing could keep it alive for a later post;
    // waiting for the main thread keeps it valid meanwhile.
    if (!self) {
        pf::NotificationCenter::defaultCenter().postNotificationOnMainThread_waitUntilDone(
            pf::Notification(kFoundGroupNotification, this), true);
        return;
    }
    pf::mainQueue().async([self] {
        pf::NotificationCenter::defaultCenter().postNotification(pf::Notification(kFoundGroupNotification, self.get()));
    });
}
