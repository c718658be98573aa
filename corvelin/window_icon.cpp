// The window icon: the one of the program file itself, as the shell shows it.
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QWidget>

#include "entry.h"
#include "print_core/platform.h"

namespace corvelin {

void _set_window_icon(QWidget* window) {
    if (!window) return;
    try {
        const QFileInfo program(QString::fromStdString(print_core::platform::executable_path()));
        const QIcon icon = QFileIconProvider().icon(program);
        if (!icon.isNull()) window->setWindowIcon(icon);
    } catch (...) {
        // Keeps the toolkit's default icon.
    }
}

}  // namespace corvelin
