// The program: hands control to the application framework.
#include <QApplication>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("TEVARNE Lumio 3");
    if (std::getenv("LUMIO_QUIT_AFTER_LAUNCH"))
        QTimer::singleShot(0, &app, [] { QApplication::quit(); });
    return app.exec();
}
