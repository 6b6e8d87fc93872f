// TevEMailCustomThumbOperation: the attachment list's previews of the pictures as they
// will be sent (corrected, cropped, resized or developed from RAW), written where the
// sent file differs from the picture, and the size of every file that would be sent.
// Its end, cancelled or not (also before it started), is posted on the main thread as
// "kTevEMailCustomThumbOperationDidEnd" with the operation as object.
#pragma once

#include "sdk/export/TevCustomThumbOperation.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <map>

class TevEMailCustomThumbOperation : public TevCustomThumbOperation {
public:
    static constexpr const char* kDidEndNotification = "kTevEMailCustomThumbOperationDidEnd";

    TevEMailCustomThumbOperation();
    std::string className() const override { return "TevEMailCustomThumbOperation"; }

    // The resize bound; the zero size keeps the pictures' sizes.
    pf::Size dstImageSize() const;
    void setDstImageSize(const pf::Size& size);
    // RAW files are sent as they are.
    bool dontResizeRaw() const;
    void setDontResizeRaw(bool on);

    // One entry: its preview and the size of its file. An entry sent as it is loses its
    // preview and is measured by its own file; one that cannot be written stays as it was.
    void createCustomThumbnail_autoImageCorrection_fileManager(const TevKV3ThumbnailRef& thumb, bool autoImageCorrection,
                                                               const pf::FileManager& fileManager) override;
    // Counted up each time an entry's picture changes (a preview made or dropped).
    void setChangeCounter(std::shared_ptr<std::atomic<std::uint64_t>> counter);
    // Bytes of the file each entry would send, by the entry's full path (entries measured so far).
    std::map<std::string, std::int64_t> fileSizes() const;

private:
    mutable std::mutex lock_;
    pf::Size bound_;
    bool dontResizeRaw_ = false;
    std::map<std::string, std::int64_t> sizes_;
    std::shared_ptr<std::atomic<std::uint64_t>> changes_;
};
