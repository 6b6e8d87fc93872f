// Path: the parts of a slash-separated file path, worked out on the text alone
// (nothing is looked up on disk). Trailing slashes are ignored, "/" stays the root.
//
//   parent("/a/b.jpg") == "/a"     parent("/a") == "/"     parent("b.jpg") == "" (or the given bare answer)
//   join("/a", "b") == "/a/b"      join("/", "b") == "/b"  join("", "b") == "b"
//   lastComponent("/a/b.jpg") == "b.jpg"   lastComponent("/") == "/"
//   extension("/a/b.tar.gz") == "gz"       extension("/a/.profile") == ""
//   withoutExtension("/a/b.jpg") == "/a/b"
#pragma once

#include <string>
#include <string_view>

namespace pf::path {

std::string parent(std::string_view path, std::string_view whenBare = {});
std::string join(std::string_view folder, std::string_view name);
std::string lastComponent(std::string_view path);
std::string extension(std::string_view path);
std::string withoutExtension(std::string_view path);
// The extension compared without case ("JPG" and "jpg" alike).
bool hasExtension(std::string_view path, std::string_view extension);

} // namespace pf::path
