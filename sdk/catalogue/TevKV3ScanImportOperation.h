// TevKV3ScanImportOperation: the import of the pictures and movies of a folder.
//
// It first walks the source folder (its sub-folders too when asked; hidden entries,
// links and special files left out) and makes an import item per folder that holds
// pictures or movies, named after the folder, in path order; then it imports them as
// its base class does: copied and verified into the destination (a folder per
// shooting date when asked) or, without copying, catalogued where they are, each
// item in an album of its name when asked. It carries tag 1, the tag of imports
// that fill the last-import list. A cancel during the walk imports nothing.
#pragma once

#include "sdk/catalogue/TevKV3ImportOperation.h"

#include <memory>
#include <string>
#include <vector>

class TevKV3ScanImportOperation : public TevKV3ImportOperation {
public:
    TevKV3ScanImportOperation() { setTag(1); }
    std::string className() const override { return "TevKV3ScanImportOperation"; }

    const std::string& srcTopDirectory() const { return srcTop_; }
    void setSrcTopDirectory(std::string path) { srcTop_ = std::move(path); }
    const std::string& dstTopDirectory() const { return dstDirectory(); }
    void setDstTopDirectory(std::string path) { setDstDirectory(std::move(path)); }
    bool importSubDirectories() const { return subDirectories_; }
    void setImportSubDirectories(bool on) { subDirectories_ = on; }
    bool copyFiles() const { return !linkImport(); }
    void setCopyFiles(bool on) { setLinkImport(!on); }
    // The queue it runs on (not retained).
    void setOperationQueue(std::weak_ptr<pf::Object> queue) { queue_ = std::move(queue); }
    std::shared_ptr<pf::Object> operationQueue() const { return queue_.lock(); }

    // The items of a folder as the walk finds them.
    static std::vector<std::shared_ptr<TevKV3ImportItem>> scanItemsInDirectory(const std::string& top, bool subDirectories,
                                                                               const std::function<bool()>& cancelled = {});

    void main() override;

private:
    std::string srcTop_;
    bool subDirectories_ = false;
    std::weak_ptr<pf::Object> queue_;
};
