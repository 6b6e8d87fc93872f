// Resources: files of the application's Resources folder used by the UI layer.
//
// The folder is the Resources folder of the main bundle (pf::Bundle::mainBundle).
#pragma once

#include <string>

namespace pf::Resources {

std::string resourcesDirectory();
// The file of an image resource: the name as given, or with ".png"/".svg" added; empty when none.
std::string pathForImageNamed(const std::string& name);
// A resource by name and type ("tsb", "zrs"); empty when none.
std::string pathForResource_ofType(const std::string& name, const std::string& type);

} // namespace pf::Resources
