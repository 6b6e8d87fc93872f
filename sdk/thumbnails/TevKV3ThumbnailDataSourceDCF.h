// TevKV3ThumbnailDataSourceDCF: the pictures of a memory card or a mass-storage
// camera: every file of the DCF folder tree ("DCIM/<nnnXXXXX>/"), in one list.
// The card is named by its disk (setBSDDiskName: the whole disk or a partition,
// found in the mount table) or by its top folder (setDcfMediaDirectory; its DCIM
// folder, in any case, is taken too); rootDirectory answers the card's top folder.
#pragma once

#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"

class TevKV3ThumbnailDataSourceDCF : public TevKV3ThumbnailDataSource {
public:
    TevKV3ThumbnailDataSourceDCF();
    std::string className() const override { return "TevKV3ThumbnailDataSourceDCF"; }

    const std::string& bsdDiskName() const { return bsdDiskName_; }
    void setBSDDiskName(const std::string& name);
    const std::string& dcfMediaDirectory() const { return dcfDirectory_; }
    void setDcfMediaDirectory(const std::string& path);
    // The card's top folder (the mount point, or the folder above DCIM); empty when unknown.
    std::string rootDirectory() const;
    // The DCIM folder (any case) of a card's top folder, or the folder itself when it is one; empty when none.
    static std::string dcimFolderOf(const std::string& folder);
    // YES when the card holds AVCHD movies ("AVCHD" or "PRIVATE/AVCHD", any case), which are not shown.
    bool checkAVCHD() const;
    // The mount point of a file system on a disk ("sdb", "sdb1", "/dev/sdb1"); empty when not mounted.
    static std::string rootDirectoryWithBSDDiskName(const std::string& name);
    // The mount table read (tests give their own).
    static void setMountTablePathForTesting(const std::string& path);

    bool isDataSourceForFiles() const override { return true; }
    std::string directoryPath() const override { return rootDirectory(); }
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override;

    // YES for a DCF folder name of the DCIM folder ("100ABCDE": three digits 100 to
    // 999, then five characters).
    static bool isDCFDirectoryName(const std::string& name);

private:
    std::string bsdDiskName_;
    std::string dcfDirectory_;
};
