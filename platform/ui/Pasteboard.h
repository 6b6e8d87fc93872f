// Pasteboard: data offered in several types, for copy/paste and drag and drop.
//
// Types are the platform's names; each maps to one MIME type in one table
// (Pasteboard.cpp): file names to text/uri-list, strings to text/plain, and our
// private types to "application/x-lumio-<type>". Objects put on a pasteboard
// (setObjects_forType) never leave the process: the pasteboard carries a token
// and this process's id, and only this process turns them back into objects.
// Files copied or cut for a file manager use the freedesktop form
// ("x-special/gnome-copied-files": "copy" or "cut", then file URIs).
#pragma once

#include "platform/Geometry.h"
#include "platform/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

inline const std::string kPasteboardTypeString = "NSStringPboardType";
inline const std::string kPasteboardTypeFilenames = "NSFilenamesPboardType";
inline const std::string kPasteboardTypeURL = "NSURLPboardType";
inline const std::string kPasteboardTypeTIFF = "NSTIFFPboardType";
inline const std::string kPasteboardTypePNG = "public.png";

enum DragOperation : unsigned {
    DragOperationNone = 0,
    DragOperationCopy = 1,
    DragOperationLink = 2,
    DragOperationGeneric = 4,
    DragOperationPrivate = 8,
    DragOperationMove = 16,
    DragOperationDelete = 32,
    DragOperationEvery = 0xffffffffu,
};

class Pasteboard;

// What a drop offers: the pasteboard, where it comes from and what the source allows.
struct DraggingInfo {
    std::shared_ptr<Pasteboard> pasteboard;
    Object* draggingSource = nullptr; // an object of this process, or null
    unsigned sourceOperationMask = DragOperationEvery;
    Point draggingLocation; // window coordinates
    std::uint64_t modifierFlags = 0;
};

class Pasteboard : public Object {
public:
    Pasteboard();
    ~Pasteboard() override;
    std::string className() const override { return "Pasteboard"; }

    // The system clipboard.
    static std::shared_ptr<Pasteboard> generalPasteboard();
    // A pasteboard of its own (drags, tests).
    static std::shared_ptr<Pasteboard> pasteboardWithUniqueName();

    // The MIME type of a platform type, and back.
    static std::string mimeTypeForType(const std::string& type);
    static std::string typeForMimeType(const std::string& mime);

    // Replaces the contents; answers the change count.
    long declareTypes(const std::vector<std::string>& types);
    long clearContents();
    long changeCount() const;
    std::vector<std::string> types() const;
    std::optional<std::string> availableTypeFromArray(const std::vector<std::string>& types) const;

    bool setData_forType(const Data& data, const std::string& type);
    bool setString_forType(const std::string& s, const std::string& type);
    // Property lists go as XML property lists.
    bool setPropertyList_forType(const Value& plist, const std::string& type);
    // Objects stay in this process.
    bool setObjects_forType(const Array& objects, const std::string& type);
    // File paths as file URIs.
    bool setFilenames(const std::vector<std::string>& paths);
    // Files for a file manager to paste (copy) or move (cut).
    bool setFilesForFileManager(const std::vector<std::string>& paths, bool cut);

    std::optional<Data> dataForType(const std::string& type) const;
    std::optional<std::string> stringForType(const std::string& type) const;
    std::optional<Value> propertyListForType(const std::string& type) const;
    std::optional<Array> objectsForType(const std::string& type) const;
    std::vector<std::string> filenames() const;
    // The freedesktop copied-files entry: paths and whether they were cut.
    std::optional<std::pair<std::vector<std::string>, bool>> filesForFileManager() const;

    struct Impl;
    Impl* impl() const { return d_.get(); }

private:
    std::unique_ptr<Impl> d_;
};

using PasteboardRef = std::shared_ptr<Pasteboard>;

} // namespace pf
