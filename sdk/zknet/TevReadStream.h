// TevReadStream: a request body made of items, texts and files by reference, read in
// pieces while it is sent (a file is never held whole). Its delegate hears, on the
// thread that sent the request, when sending begins, how many bytes have gone out
// of how many, and when an item could not be read (the request then fails).
// A file's length is taken when sending begins; a file that changes length while
// it is read fails the request. A file item from an offset sends the file's bytes
// from that offset to its end (the rest of an upload that was cut off); an offset
// beyond the file's end fails the request.
#pragma once

#include "platform/Object.h"
#include "platform/net/HTTPRequest.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TevReadStream;

class TevReadStreamItem : public pf::Object {
public:
    std::string className() const override { return "TevReadStreamItem"; }
    static std::shared_ptr<TevReadStreamItem> itemWithString(std::string text); // UTF-8 bytes
    static std::shared_ptr<TevReadStreamItem> itemWithReferencingFile(std::string path);
    static std::shared_ptr<TevReadStreamItem> itemWithReferencingFile_fromOffset(std::string path,
                                                                                 std::int64_t offset);

    bool isFile() const { return file_; }
    const std::string& string() const { return text_; }
    const std::string& filePath() const { return text_; }
    std::int64_t fileOffset() const { return fileOffset_; }

private:
    std::string text_;
    bool file_ = false;
    std::int64_t fileOffset_ = 0;
};

class TevReadStreamDelegate {
public:
    virtual ~TevReadStreamDelegate() = default;
    virtual void streamInitializeToWrite(TevReadStream&) {}
    virtual void streamDidWrite(TevReadStream&, std::int64_t written, std::int64_t total) { (void)written, (void)total; }
    virtual void streamDidError(TevReadStream&, const pf::Error&) {}
};

class TevReadStream : public pf::Object, public pf::HTTPBodySource {
public:
    std::string className() const override { return "TevReadStream"; }
    static std::shared_ptr<TevReadStream> streamWithItems(std::vector<std::shared_ptr<TevReadStreamItem>> items);

    // Not retained; the owner clears it.
    void setDelegate(TevReadStreamDelegate* delegate) { delegate_ = delegate; }
    TevReadStreamDelegate* delegate() const { return delegate_; }
    const std::vector<std::shared_ptr<TevReadStreamItem>>& items() const { return items_; }

    // pf::HTTPBodySource, on the network thread.
    pf::Status open() override;
    std::int64_t size() const override;
    bool seek(std::int64_t offset) override;
    std::int64_t read(char* buffer, std::int64_t max) override;
    pf::Error readError() const override;

    ~TevReadStream() override;

    // Test accessors: called only by tests.
    // The whole body, read at once.
    pf::Result<std::string> contents();

private:
    void closeFile();

    std::vector<std::shared_ptr<TevReadStreamItem>> items_;
    TevReadStreamDelegate* delegate_ = nullptr;
    mutable std::mutex lock_;
    std::vector<std::int64_t> lengths_;
    std::int64_t total_ = 0;
    std::size_t item_ = 0;      // the item being read
    std::int64_t offset_ = 0;   // inside it
    int fd_ = -1;               // the open file item
    pf::Error error_;
};
