// The baseline of bench_startup: a program that only shows an empty window of the
// toolkit the application uses, says so on its standard output (with the shared
// objects it maps by then) and ends.
#include "platform/MappedSharedObjects.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1024, 700);
    window.show();
    QTimer::singleShot(0, [] {
        std::printf("shared objects mapped: %zu\n", pf::mappedSharedObjects().size());
        std::printf("window shown\n");
        std::fflush(stdout);
        QApplication::quit();
    });
    return app.exec();
}
