// ZRScreenImageLoader: pictures decoded at screen size on a worker thread.
//
// Still images and RAW files (through their embedded preview) are turned upright by
// their orientation and fitted into the size; movies give their first frame. The
// result arrives on the main thread; a request made again for the same path and size
// answers from a small cache. A loader destroyed before its results arrive drops them.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/OperationQueue.h"
#include "platform/ui/Image.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

class ZRScreenImageLoader : public pf::Object {
public:
    using Completion = std::function<void(const std::string& path, const pf::ImageRef& image)>;

    ZRScreenImageLoader();
    ~ZRScreenImageLoader() override;
    std::string className() const override { return "ZRScreenImageLoader"; }

    // Completion gets nullptr when the file gives no picture.
    void loadImageAtPath_size_completion(const std::string& path, const pf::Size& size, Completion completion);
    // Decodes on the calling thread (any thread).
    static pf::ImageRef decodeImageAtPath_size(const std::string& path, const pf::Size& size);
    void cancelAll();

private:
    struct Entry {
        std::string path;
        pf::Size size;
        pf::ImageRef image;
    };
    std::shared_ptr<pf::OperationQueue> queue_;
    std::shared_ptr<bool> alive_;
    std::list<Entry> cache_;
};
