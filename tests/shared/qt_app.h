// One QApplication for a test binary, on the offscreen platform so no display is needed.
#pragma once

#include <QApplication>
#include <cstdlib>

inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}
