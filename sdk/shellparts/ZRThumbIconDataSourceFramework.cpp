/*
 * Sorts files into kinds by extension and draws a labelled sheet for each, keeping the finished
 * images in a cache. iconForPath asks kindForPath for the kind, builds a key from kind, label and
 * size, and draws only when the cache has no image for that key. The mutex guards the cache; the
 * shared instance exists once createThumbIconDataSourceObject has been called.
 */
#include "sdk/shellparts/ZRThumbIconDataSourceFramework.h"

#include "platform/Path.h"
#include "platform/FileManager.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {
std::shared_ptr<ZRThumbIconDataSourceFramework> gShared;

// Lower case, to match the lists in kindForPath. The lambda takes unsigned char because
// std::tolower is undefined for negative values.
std::string extensionOf(const std::string& path)
{
    std::string ext = pf::path::extension(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}
} // namespace

std::shared_ptr<ZRThumbIconDataSourceFramework> ZRThumbIconDataSourceFramework::createThumbIconDataSourceObject()
{
    if (!gShared)
        gShared = std::make_shared<ZRThumbIconDataSourceFramework>();
    return gShared;
}

std::shared_ptr<ZRThumbIconDataSourceFramework> ZRThumbIconDataSourceFramework::thumbIconDataSourceObject()
{
    return gShared;
}

// The folder test comes first, so a folder named "a.jpg" is a Folder. An extension in none of the
// lists, or no extension, gives Other.
ZRThumbIconDataSourceFramework::Kind ZRThumbIconDataSourceFramework::kindForPath(const std::string& path)
{
    static const std::set<std::string> pictures{"jpg", "jpeg", "jpe", "tif", "tiff", "png", "bmp", "gif", "heic", "mpo"};
    static const std::set<std::string> raws{"nef", "nrw", "cr2", "cr3", "arw", "dng", "orf", "raf", "rw2", "pef"};
    static const std::set<std::string> movies{"mov", "mp4", "avi", "m4v", "mts", "m2ts", "mpg"};
    static const std::set<std::string> sounds{"wav", "mp3", "m4a", "aac", "aif", "aiff"};
    if (pf::FileManager::defaultManager().isDirectoryAtPath(path))
        return Kind::Folder;
    const std::string ext = extensionOf(path);
    if (pictures.count(ext))
        return Kind::Picture;
    if (raws.count(ext))
        return Kind::Raw;
    if (movies.count(ext))
        return Kind::Movie;
    if (sounds.count(ext))
        return Kind::Sound;
    return Kind::Other;
}

pf::ImageRef ZRThumbIconDataSourceFramework::iconForPath(const std::string& path, const pf::Size& size)
{
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    const Kind kind = kindForPath(path);
    // Folders get no label, so all folders of one size share a cache entry.
    std::string label = kind == Kind::Folder ? std::string() : extensionOf(path);
    std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // A RAW file labelled NEF at 64 by 48 has the key "2/NEF/64x48". Fractions are dropped, so
    // widths 64.2 and 64.9 share the image drawn first.
    const std::string key = std::to_string(int(kind)) + "/" + label + "/" + std::to_string(int(size.width)) + "x" +
                            std::to_string(int(size.height));
    // Held until the image is stored, so two threads asking for the same key do not both draw it.
    std::lock_guard<std::mutex> g(lock_);
    if (auto it = cache_.find(key); it != cache_.end())
        return it->second;

    // Indexed by the number of the kind, so the order must follow the Kind enum.
    static const pf::Color colours[] = {
        pf::Color::fromRGB(0xd9b44a), // folder
        pf::Color::fromRGB(0x4a7fd9), // picture
        pf::Color::fromRGB(0x3fa36b), // RAW
        pf::Color::fromRGB(0xc0504d), // movie
        pf::Color::fromRGB(0x8064a2), // sound
        pf::Color::fromRGB(0x8c8c8c), // other
    };
    auto image = pf::Image::imageWithSize(size);
    image->lockFocus();
    // Without a current context the image stays undrawn, yet it is cached and returned all the
    // same.
    if (auto* gc = pf::GraphicsContext::current()) {
        // A size of 100 by 50 gives an inset of 50 * 0.12 = 6 and a sheet of 88 by 38.
        const double inset = std::min(size.width, size.height) * 0.12;
        const pf::Rect sheet(inset, inset, size.width - 2 * inset, size.height - 2 * inset);
        gc->setFillColor(colours[int(kind)]);
        gc->fillRect(sheet);
        gc->setStrokeColor(pf::Color::colorWithCalibratedWhite(0.2));
        gc->strokeRect(sheet, 1.0);
        if (!label.empty()) {
            pf::TextAttributes attrs;
            // A fifth of the sheet's height but at least 8: a height of 38 gives 7.6 and so 8, a
            // height of 100 gives 20.
            attrs.font = pf::Font::boldSystemFontOfSize(std::max(8.0, sheet.height() / 5));
            attrs.color = pf::Color::whiteColor();
            attrs.alignment = pf::TextAlignment::Center;
            gc->drawStringInRect(label, pf::Rect(sheet.minX(), sheet.minY() + sheet.height() / 3, sheet.width(),
                                                 sheet.height() / 3),
                                 attrs);
        }
    }
    image->unlockFocus();
    cache_[key] = image;
    return image;
}
