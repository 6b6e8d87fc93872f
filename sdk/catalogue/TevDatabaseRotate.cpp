// Edit parameters that follow a turn of their file's picture.
#include "sdk/catalogue/TevDatabase.h"

#include "sdk/catalogue/TevDB4Object.h"
#include "platform/TurnGeometry.h"

namespace {

// The order matches the pf::Rect arguments and the out array in turnTrimming, which pair with
// these keys by index.
const char* const kTrimmingKeys[4] = {"zrTrimmingX", "zrTrimmingY", "zrTrimmingWidth", "zrTrimmingHeight"};

// The trimming section with its frame turned; false when it holds no frame.
bool turnTrimming(pf::Dictionary& section, const pf::Size& size, int turn) {
    double v[4];
    bool real = false;
    for (int i = 0; i < 4; ++i) {
        auto it = section.find(kTrimmingKeys[i]);
        // Nothing is written until all four values are read, so a frame with a missing or
        // non-numeric part leaves the section as it was.
        if (it == section.end() || !(it->second.isInteger() || it->second.isReal())) return false;
        // One real value makes all four real on the way back; a frame of four integers is stored
        // as integers, with any fraction cut off.
        real = real || it->second.isReal();
        v[i] = it->second.isReal() ? it->second.realValue() : double(it->second.integerValue());
    }
    const pf::Rect r = pf::rectTurnedWithPicture(pf::Rect(v[0], v[1], v[2], v[3]), size, turn);
    const double out[4] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
    for (int i = 0; i < 4; ++i)
        section[kTrimmingKeys[i]] = real ? pf::Value(out[i]) : pf::Value(std::int64_t(out[i]));
    return true;
}

} // namespace

bool TevDatabase::rotateEditBatchParamForFile_fileID_withAngle_imageSize_commit_fileDBMgr(
    const std::string& path, std::uint64_t fileID, std::int32_t angle, const pf::Size& imageSize, bool commit,
    ITevDB4FileDBMgr* fileDBMgr) {
    const int turn = pf::normalizedRightAngle(angle);
    if (turn < 0) return false;
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    if (fileDBMgr)
        mgr = TevDB4Ref<ITevDB4FileDBMgr>::retain(fileDBMgr);
    else
        TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put());
    if (!mgr) return false;
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    // A non-zero fileID picks the record and the path is ignored. The path lookup fills in id
    // instead, which UpdateFileRecord needs below.
    std::uint64_t id = fileID;
    const TevDB4Result found =
        fileID ? mgr->GetFileRecordByID(fileID, rec.put()) : mgr->GetFileRecordByPath(path, rec.put(), &id);
    if (found != kTevDB4_OK || !rec) return false;
    pf::Value params;
    rec->GetBatchParam(&params);
    // From here on, having nothing to turn counts as success and returns before any write or
    // commit. The record is looked up first, so a failed lookup still gives false.
    if (turn == 0 || !params.isDictionary()) return true;
    pf::Dictionary record = params.dictionaryValue();
    auto batch = record.find("zrBatchParams");
    if (batch == record.end() || !batch->second.isDictionary()) return true;
    pf::Dictionary sections = batch->second.dictionaryValue();
    auto trimming = sections.find("zrTrimming");
    if (trimming == sections.end() || !trimming->second.isDictionary()) return true;
    pf::Dictionary section = trimming->second.dictionaryValue();
    if (!turnTrimming(section, imageSize, turn)) return true;
    // The dictionaries go back from the inside out, so each level already holds the turned one
    // below it when it is stored.
    trimming->second = pf::Value(section);
    batch->second = pf::Value(sections);
    if (rec->SetBatchParam(pf::Value(record)) != kTevDB4_OK || mgr->UpdateFileRecord(id, rec.get()) != kTevDB4_OK)
        return false;
    return !commit || mgr->Commit(kTevDB4CommitFileChanges) == kTevDB4_OK;
}
