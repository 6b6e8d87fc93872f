// KlfProtocol: what the face helper and its client agree on besides the records:
// the helper's bundle identifier, the stem of its service names.
#pragma once

inline constexpr const char* kKlfBundleIdentifier = "com.tevarne.TEVARNELumio3.Klf";
