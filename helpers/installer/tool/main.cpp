// Elevon2: installs a signed package from a disk image through the root helper,
// for a caller that speaks to "com.tevarne.Elevon2.client". Runs until ended.
// "--helper-socket <path>" speaks to a helper already listening there instead
// of the helper's system service.
#include "helpers/installer/AppDelegate.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    ElevonToolOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--helper-socket" && i + 1 < argc) {
            options.helperSocketPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--helper-socket <path>]\n", argv[0]);
            return 64;
        }
    }
    pf::RunLoop::ensureApplication();
    AppDelegate delegate(options);
    pf::mainQueue().async([&delegate] { delegate.applicationDidFinishLaunching(); });
    const int code = pf::RunLoop::runMain();
    delegate.applicationWillTerminate();
    return code;
}
