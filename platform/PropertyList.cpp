// Property lists: the format detection, and reading and writing files.
#include "platform/PropertyList.h"

#include "platform/FileContents.h"

namespace pf {

// Six bytes decide the format; the two version digits are left to readBinary(), which accepts only
// "bplist00". Everything else, empty input included, goes to the XML reader. The format is
// reported before parsing, so the caller learns it even when reading fails.
Result<Value> PropertyList::read(std::string_view bytes, PropertyListFormat* format)
{
    const bool binary = bytes.substr(0, 6) == "bplist";
    if (format) *format = binary ? PropertyListFormat::Binary : PropertyListFormat::XML;
    return binary ? readBinary(bytes) : readXML(bytes);
}

Result<Value> PropertyList::read(const Data& bytes, PropertyListFormat* format)
{
    return read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), format);
}

Result<Data> PropertyList::write(const Value& value, PropertyListFormat format)
{
    return format == PropertyListFormat::Binary ? writeBinary(value) : writeXML(value);
}

Result<Value> PropertyList::readFromFile(const std::string& path, PropertyListFormat* format)
{
    auto bytes = readFileContents(path, {.maxSize = kMaxFileSize});
    if (!bytes) return bytes.error();
    auto r = read(*bytes, format);
    // Parse errors know nothing of the file, so the path is put in front; errors from
    // readFileContents() pass unchanged.
    if (!r) return Error::withMessage(path + ": " + r.errorMessage());
    return r;
}

Status PropertyList::writeToFile(const Value& value, const std::string& path, PropertyListFormat format,
                                 bool atomically)
{
    // Serialising first means a refused value returns before the file is touched.
    auto w = write(value, format);
    if (!w) return w.error();
    return writeFileContents(path, *w, {.atomically = atomically});
}

} // namespace pf
