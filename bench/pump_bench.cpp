// One pass of the message pump that writes N log lines into the shown window.
// The GUI thread never waits for a task, so a pass is the longest it is ever held.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "corvelin/window/app.h"
#include "corvelin/window/app_testing.h"

namespace {

double one_pass(int lines) {
    QWidget root;
    auto* app = new corvelin::CorvelinApp(&root, false, corvelin::Backend{});
    root.show();
    QApplication::processEvents();
    corvelin::AppTesting::stop_pump(*app);
    using T = print_core::LogTag;
    const T tags[] = {T::cmd, T::dim, T::ok, T::warn, T::err, T::none};
    for (int i = 0; i < lines; ++i)
        corvelin::AppTesting::q(*app)->post(corvelin::Message::log(
            "\u3000清除列印工作 " + std::to_string(i) + "：報價單.pdf ✔", tags[i % 6]));
    QElapsedTimer t;
    t.start();
    corvelin::AppTesting::pump(*app);
    const double ms = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();  // and let it paint, outside the measured pass
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    for (int lines : {1000, 10000}) {
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) ms.push_back(one_pass(lines));
        std::sort(ms.begin(), ms.end());
        std::printf("pump pass, %5d log lines: median %7.1f ms  (min %.1f, max %.1f, %d runs)\n", lines,
                    ms[ms.size() / 2], ms.front(), ms.back(), runs);
    }
    return 0;
}
