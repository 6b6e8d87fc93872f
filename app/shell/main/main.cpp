// The program: starts the application delegate's launch and runs the main loop.
#include "app/shell/ZRAppController.h"
#include "platform/Bundle.h"
#include "sdk/core/TevTemporaryFileManager.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(TevApplicationName);

    auto bundle = pf::Bundle::mainBundle();
    const std::string table = bundle ? bundle->pathForResource_ofType("localizeStrings", "tlc") : std::string();
    if (table.empty())
        std::fprintf(stderr, "%s: the localisation table localizeStrings.tlc is missing\n", TevApplicationName);
    else if (auto st = ZRLocalize::localizeObject(table); !st)
        std::fprintf(stderr, "%s: %s\n", TevApplicationName, st.errorMessage().c_str());

    auto controller = std::make_shared<ZRAppController>();
    QTimer::singleShot(0, &app, [controller] {
        controller->registerUserDefaultsFirst();
        (void)controller->userDefaults().synchronize();
        ZRInformation::createInformationObject();
        controller->registerUserDefaults();
        // Test hook: quit as soon as the launch has run.
        if (std::getenv("LUMIO_QUIT_AFTER_LAUNCH"))
            QApplication::quit();
    });
    const int result = app.exec();
    (void)TevTemporaryFileManager::sharedTemporaryFileManager().deleteTemporaryFiles();
    return result;
}
