// The program: the application object runs the delegate's launch and the main loop.
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRApplication.h"
#include "sdk/core/TevTemporaryFileManager.h"

#include <cstdio>

int main(int, char**)
{
    int result = 0;
    {
        ZRApplication app;
        result = app.run();
        // The libraries a quit with the browse window shown left open end with the process.
        if (result == 0 && app.appController())
            app.appController()->exitLibraries();
    }
    if (auto deleted = TevTemporaryFileManager::sharedTemporaryFileManager().deleteTemporaryFiles(); !deleted)
        std::fprintf(stderr, "temporary files left: %s\n", deleted.errorMessage().c_str());
    return result;
}
