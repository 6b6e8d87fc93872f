// The program: the application object runs the delegate's launch and the main loop.
#include "app/shell/ZRApplication.h"
#include "sdk/core/TevTemporaryFileManager.h"

int main(int, char**)
{
    int result = 0;
    {
        ZRApplication app;
        result = app.run();
    }
    (void)TevTemporaryFileManager::sharedTemporaryFileManager().deleteTemporaryFiles();
    return result;
}
