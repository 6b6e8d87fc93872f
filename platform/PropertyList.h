// PropertyList: reading and writing property lists, the platform's file format for
// settings, bundle information, pasteboard contents and exchange files.
//
// Two formats: XML (format 100), written byte for byte as the platform and Python's
// plistlib write it (tab indentation, sorted dictionary keys, whole-second UTC dates,
// base64 data wrapped by nesting depth), and binary "bplist00" (format 200). Reading
// detects the format. Only property-list values are written: nil and object
// references are refused, as are strings that are not UTF-8 or that hold control
// characters XML cannot carry.
//
// Damaged input answers an error with its reason; reading never crashes and never
// allocates beyond a bound derived from the input's size. Integers must fit in 64 bits
// signed. Files are written atomically by default: a temporary file in the same
// folder, flushed to disk, then renamed over the target.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <string>
#include <string_view>

namespace pf {

enum class PropertyListFormat { XML = 100, Binary = 200 };

class PropertyList {
public:
    // Nesting deeper than this is refused as damaged.
    static constexpr int kMaxDepth = 512;
    // Files larger than this are not read.
    static constexpr std::size_t kMaxFileSize = 512u * 1024u * 1024u;

    // Detects the format; `format`, when given, learns which one it was.
    static Result<Value> read(std::string_view bytes, PropertyListFormat* format = nullptr);
    static Result<Value> read(const Data& bytes, PropertyListFormat* format = nullptr);
    static Result<Value> readXML(std::string_view bytes);
    static Result<Value> readBinary(std::string_view bytes);

    static Result<Data> write(const Value& value, PropertyListFormat format);
    static Result<Data> writeXML(const Value& value);
    static Result<Data> writeBinary(const Value& value);

    static Result<Value> readFromFile(const std::string& path, PropertyListFormat* format = nullptr);
    // Nothing is written when the value cannot be serialised; a failed atomic write
    // leaves the old file as it was.
    static Status writeToFile(const Value& value, const std::string& path,
                              PropertyListFormat format = PropertyListFormat::XML, bool atomically = true);
};

} // namespace pf
