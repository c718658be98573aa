// The window through one real check and its drawing, then out: run under
// /usr/bin/time -v with SystemRoot at a winsim root to see the peak memory.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "corvelin/window/app.h"
#include "corvelin/window/app_testing.h"
#include "deck_ui/logbox.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QWidget root;
    auto* app = new corvelin::CorvelinApp(
        &root, true, corvelin::real_backend(print_core::real_system()));  // starts the check at once
    root.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (corvelin::AppTesting::session(*app).busy) return;
        std::printf("checked: %zu printers listed, %zu log characters\n",
                    corvelin::AppTesting::shown(*app).size(), app->log_text().size());
        QApplication::exit(0);
    });
    poll.start(50);
    return QApplication::exec();
}
