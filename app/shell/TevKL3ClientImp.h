// TevKL3ClientImp: the capture link, this program's end of the two named pipes
// the tethered-shooting program talks through ("cmdreq" in, "cmdrsp" out, in
// the application's data folder).
//
// A request is a 20-byte header (magic 0x01D29119, command, param, reserved,
// dataLength; little-endian 32-bit words) and dataLength bytes; each request
// gets one 20-byte reply (0, kind, result, 0, 0). Requests are read in the
// background and handled on the main thread, one at a time, in order.
//
// The pipes are this user's alone: the folder is made 0700 (an existing one
// must belong to the user and be writable by nobody else), each pipe is made
// 0600 and opened without following links, and it is used only when it then
// is a FIFO of this user without group or other bits. A request whose data
// would exceed kMaxDataLength gets the all-zero reply and its payload is
// skipped as it arrives, never buffered. The reply pipe is written without
// blocking: a reader that does not read loses replies, the program does not
// wait. Only absolute paths are taken from a payload.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class FileHandle;
class Notification;
}

struct CaptureLinkPacket {
    static constexpr std::uint32_t kMagic = 0x01D29119;
    static constexpr std::size_t kHeaderSize = 20;
    std::uint32_t magic = 0, command = 0, param = 0, reserved = 0, dataLength = 0;
    // The header of the first 20 bytes (which must be there).
    static CaptureLinkPacket headerOf(const std::uint8_t* bytes);
};

struct CaptureLinkReply {
    std::uint32_t kind = 0, result = 0;
    std::vector<std::uint8_t> bytes() const;
};

class TevKL3ClientImp : public pf::Object {
public:
    enum Command : std::uint32_t {
        IsReady = 1,
        AddCaptureIntoSourceList = 2,
        NotifyCaptureImportedFiles = 3,
        RemoveAllCaptureImportedFiles = 4,
        SelectSourceList = 5,
        OpenImageView = 6,
    };
    static constexpr std::uint64_t kMaxDataLength = 1024 * 1024;
    static constexpr long kCaptureRowTag = 14;

    std::string className() const override { return "TevKL3ClientImp"; }
    static bool isAvailable() { return true; }

    // folder empty: the application's data folder.
    explicit TevKL3ClientImp(std::string folder = {});
    ~TevKL3ClientImp() override;

    void setup();
    void cleanup();
    bool isReady() const { return ready_; }
    void setReady(bool ready) { ready_ = ready; }

    int FIFOCmdRequest() const { return request_; }
    int FIFOCmdResponse() const { return response_; }
    std::string requestPipePath() const { return folder_ + "/cmdreq"; }
    std::string responsePipePath() const { return folder_ + "/cmdrsp"; }
    static std::string defaultFolder();

    // -1 when the pipe cannot be made or is not this user's own FIFO.
    int openFIFO(const char* path, bool forReplies);
    void deleteFIFO(const char* path);
    void readCmdStream(const pf::Notification& n);
    // Appends bytes read from the request pipe and handles what is whole.
    void receive(const std::uint8_t* bytes, std::size_t size);
    void processCmdRequest();
    void processOneCmdRequest(const std::vector<std::uint8_t>& request);
    static std::optional<pf::Data> readDataBlockOfPacket(const std::vector<std::uint8_t>& request);
    // The paths of a command-3 payload; relative ones and bad UTF-8 are dropped.
    static std::vector<std::string> parseDataBlockAsStringArray(const pf::Data& block);
    static std::optional<std::string> parseDataBlockAsPath(const pf::Data& block);

    void processCmdIsReady();
    void processCmdAddCaptureIntoSourceList();
    void processCmdNotifyCaptureImportedFiles(const pf::Data* block);
    void processCmdRemoveAllCaptureImportedFiles();
    void processCmdSelectSourceList(std::int32_t tag);
    void processCmdOpenImageView(const pf::Data* block);

    void addCaptureIntoSourceList();
    void notifyCaptureImportedFilesWithArray(const std::vector<std::string>& paths);
    void removeAllImportedFiles();
    void selectSourceListWithTag(long tag);
    bool openImageViewWithFilePath(const std::optional<std::string>& path);

    // Bytes of an oversized request still to be skipped.
    std::uint64_t bytesToSkip() const { return skip_; }
    std::size_t bufferedBytes() const { return buffer_.size(); }

private:
    void writeReply(const CaptureLinkReply& reply);
    bool prepareFolder();
    std::string folder_;
    bool ready_ = false;
    int request_ = -1;
    int response_ = -1;
    std::shared_ptr<pf::FileHandle> fhCmdRequest_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t skip_ = 0;
};
