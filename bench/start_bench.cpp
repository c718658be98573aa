// Process start to the window on screen: the real window beside a bare Qt window, in the
// same run. The parent starts itself as a child in either mode and times the child from
// its start until the child reports that its window has been painted.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "corvelin/window/app.h"
#include "print_core/platform/session.h"

namespace {

// Reports the first paint of any widget on standard output, then ends the event loop.
struct FirstPaint : QObject {
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen) {
            seen = true;
            QTimer::singleShot(0, [] {
                std::puts("shown");
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return false;
    }
    bool seen = false;
};

int child(int argc, char** argv, bool real) {
    QApplication app(argc, argv);
    QWidget root;
    FirstPaint probe;
    app.installEventFilter(&probe);  // the window's content covers the root itself
    if (real) {
        new corvelin::CorvelinApp(
            &root, true,
            corvelin::real_backend(
                print_core::real_system()));  // with its first check, as the program starts it
    } else {
        root.resize(840, 1040);
        root.setWindowTitle("bare");
    }
    root.show();
    const int code = QApplication::exec();
    std::fflush(stdout);
    std::_Exit(code);  // a check may still be running; it must not hold the process
}

double time_child(const QString& self, const QString& mode) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(self, {mode});
    if (!p.waitForStarted(10000)) return -1;
    while (!p.canReadLine())
        if (!p.waitForReadyRead(10000)) return -1;
    const double ms = t.nsecsElapsed() / 1e6;
    p.waitForFinished(10000);
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    print_core::platform::prepare_gui_toolkit();  // both windows with the program's own text engine
    if (argc > 1 && std::string(argv[1]) == "--bare") return child(argc, argv, false);
    if (argc > 1 && std::string(argv[1]) == "--window") return child(argc, argv, true);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> bare, real;
    for (int i = 0; i < runs; ++i) {  // alternate, so both see the same machine load
        bare.push_back(time_child(self, "--bare"));
        real.push_back(time_child(self, "--window"));
    }
    const double b = median(bare), w = median(real);
    std::printf(
        "bare Qt window: median %.1f ms\nmain window:    median %.1f ms\nratio:          %.2f  (%d runs "
        "each)\n",
        b, w, w / b, runs);
    return 0;
}
