// ZRExchangeFile: writing the files a helper and its client hand each other in
// the helper's private working folder. They live for one request, so they are
// written in place (made 0600 when missing, never through a symbolic link) and
// not flushed to disk; the other side reads them only once the call that names
// them has answered.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <string>

pf::Status ZRWriteExchangeFile(const std::string& path, const pf::Data& data);
// The keyed archive of root, as an exchange file.
pf::Status ZRArchiveToExchangeFile(const pf::Value& root, const std::string& path);
