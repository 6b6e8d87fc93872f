// TevCataloguePath: the one form in which the catalogue keeps a file's path, so
// that one file never has two records: absolute, empty components dropped, no
// trailing slash ("/" stays "/"). A relative path, a "." or ".." component or a
// NUL byte is no catalogue path (nullopt).
#pragma once

#include <optional>
#include <string>

std::optional<std::string> TevCataloguePath(const std::string& path);
