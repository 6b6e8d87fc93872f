// ZRThumbIconDataSourceFramework: the stand-in pictures of files whose thumbnail
// is not ready or cannot be made.
//
// iconForPath draws (once per kind and size) a sheet with the file kind's
// colour and its extension in capitals: pictures, RAW files, movies, sound and
// other files each have their own colour. Folders get a folder sheet.
#pragma once

#include "platform/Geometry.h"
#include "platform/ui/Image.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class ZRThumbIconDataSourceFramework : public pf::Object {
public:
    static std::shared_ptr<ZRThumbIconDataSourceFramework> createThumbIconDataSourceObject();
    static std::shared_ptr<ZRThumbIconDataSourceFramework> thumbIconDataSourceObject();
    std::string className() const override { return "ZRThumbIconDataSourceFramework"; }

    enum class Kind { Folder, Picture, Raw, Movie, Sound, Other };
    static Kind kindForPath(const std::string& path);
    pf::ImageRef iconForPath(const std::string& path, const pf::Size& size);

private:
    std::mutex lock_;
    std::map<std::string, pf::ImageRef> cache_;
};
