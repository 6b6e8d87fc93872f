// The video upload function's settings: the service's client id, secret and API key,
// the hosts of its endpoints and its web pages, registered with the shipped values
// (tests point the hosts at 127.0.0.1), and the function's own defaults keys.
#pragma once

#include <string>

inline constexpr const char* kTevUDYTClientID = "TevUDYTClientID";
inline constexpr const char* kTevUDYTClientSecret = "TevUDYTClientSecret";
inline constexpr const char* kTevUDYTAPIKey = "TevUDYTAPIKey";
inline constexpr const char* kTevUDYTOAuthURL = "TevUDYTOAuthURL";
inline constexpr const char* kTevUDYTDataAPIURL = "TevUDYTDataAPIURL";
inline constexpr const char* kTevUDYTUploadURL = "TevUDYTUploadURL";
inline constexpr const char* kTevUDYTAccountTestURL = "TevUDYTAccountTestURL";
inline constexpr const char* kTevUDYTHelpCenterURL = "TevUDYTHelpCenterURL";
inline constexpr const char* kTevUDYTSignupURL = "TevUDYTSignupURL";
inline constexpr const char* kTevUDYTMyVideosURL = "TevUDYTMyVideosURL";
// The sites a browser media plug-in is downloaded from: their pages open in the browser.
inline constexpr const char* kTevUDYTExternalBrowserDomains = "TevUDYTExternalBrowserDomains";

inline constexpr const char* kTevUDYTLastSelectedCategoryIdv3 = "TevUDYTLastSelectedCategoryIdv3";
inline constexpr const char* kTevUDYTLastPublicStatus = "TevUDYTLastPublicStatus";
inline constexpr const char* kZrUDYouTubeOpenMyVideos = "zrUDYouTubeOpenMyVideos";
inline constexpr const char* kTevUDYTThumbShowFileName = "TevUDYTThumbShowFileName";
inline constexpr const char* kTevUDYTThumbAreaHeight = "TevUDYTThumbAreaHeight";
inline constexpr const char* kZrUDYouTubeSaveUserNameAndPassword = "zrUDYouTubeSaveUserNameAndPassword";
inline constexpr const char* kTevUDYTDidMigrateFromKV23 = "TevUDYTDidMigrateFromKV23";
inline constexpr const char* kZrYTPluginUserDefualtsHideStartupMessage = "zrYTPluginUserDefualtsHideStartupMessage";

namespace kvyt {

// Registers the settings above with their shipped values (once per process is enough;
// calling it again changes nothing).
void registerSettings();
// A setting's address without trailing "/", or empty unless it is https (http only to
// the loopback address, for local servers).
std::string serviceBase(const char* key);
// Whether url is https (or http to the loopback address) on the host of the setting's
// address or under it ("upload.example.com" is under "example.com").
bool isOnServiceHost(const std::string& url, const char* key);
// Whether the address's host is the domain or under it.
bool isHostUnder(const std::string& url, const std::string& domain);

} // namespace kvyt
