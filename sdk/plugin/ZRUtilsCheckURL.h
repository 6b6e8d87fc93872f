// ZRUtilsCheckURLConnection / ZRUtilsCheckURLIsBadResponse: the network test before a
// function that needs the internet.
//
// The check asks the address for its headers and answers the failure, if any: a URL
// error of the platform (timed out, cannot find host, cannot connect, ...), or -1011
// (bad server response) when the server answers with status 400 or above. A bad
// response is a failure that says the address cannot be reached or used now; an
// address the check cannot even try (a bad or unsupported address) is not one, so the
// caller goes on without the test.
#pragma once

#include <optional>
#include <string>

struct ZRURLCheckError {
    int code = 0; // a platform URL error code
    std::string message;
};

// The address the host tests: "TevUDInternetCheckURL" from the defaults.
inline constexpr const char* kTevUDInternetCheckURL = "TevUDInternetCheckURL";
inline constexpr const char* kTevInternetCheckURLDefault = "https://www.tevarne.com/";

std::optional<ZRURLCheckError> ZRUtilsCheckURLConnection(const std::string& url, double timeoutSeconds = 10);
bool ZRUtilsCheckURLIsBadResponse(const ZRURLCheckError& error);
