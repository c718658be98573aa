// Opens the window. (Elevation, the splash and --selftest come with the entry.)
#include <QApplication>
#include <QWidget>

#include "app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget root;
    new corvelin::CorvelinApp(&root);  // owned by root
    root.show();
    return app.exec();
}
