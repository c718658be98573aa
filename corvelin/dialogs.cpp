/*
 * Shows notices and yes/no questions through a replaceable set of functions, which starts out as
 * real Qt message boxes. The show and ask functions look up the current set at each call, so a
 * ScopedDialogs takes effect at once and its end brings the previous set back. The set is one
 * static object without a lock, so swaps and calls belong on the GUI thread.
 */
#include "dialogs.h"

#include <QMessageBox>

namespace corvelin {

namespace {

QMessageBox::Icon _qt_icon(Icon icon) {
    switch (icon) {
        case Icon::information:
            return QMessageBox::Information;
        case Icon::warning:
            return QMessageBox::Warning;
        case Icon::error:
            return QMessageBox::Critical;
        case Icon::question:
            break;
    }
    return QMessageBox::Question;
}

// Plain text: printer names are the user's own and must never be read as markup.
void _notice(Icon icon, QWidget* parent, const std::string& title, const std::string& text) {
    QMessageBox box(_qt_icon(icon), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool _question(QWidget* parent, const std::string& title, const std::string& text, Icon icon,
               bool default_yes) {
    QMessageBox box(_qt_icon(icon), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    // Enter presses the default button, so default_yes = false keeps a hasty Enter from agreeing.
    box.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
    // Escape or closing the box counts as No, even where Yes is the default.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

DialogSet real_dialogs() {
    DialogSet d;
    d.information = [](QWidget* p, const std::string& t, const std::string& x) {
        _notice(Icon::information, p, t, x);
    };
    d.warning = [](QWidget* p, const std::string& t, const std::string& x) {
        _notice(Icon::warning, p, t, x);
    };
    d.error = [](QWidget* p, const std::string& t, const std::string& x) { _notice(Icon::error, p, t, x); };
    d.yes_no = _question;
    return d;
}

DialogSet& dialogs() {
    // Built on the first call; the returned reference is what lets ScopedDialogs replace the set
    // in place.
    static DialogSet set = real_dialogs();
    return set;
}

// The current set is saved before the body overwrites it. Nested scopes must end in reverse order,
// or an outer set would be restored too early.
ScopedDialogs::ScopedDialogs(DialogSet replacement) : saved_(dialogs()) {
    dialogs() = std::move(replacement);
}

ScopedDialogs::~ScopedDialogs() { dialogs() = std::move(saved_); }

void show_information(QWidget* parent, const std::string& title, const std::string& text) {
    if (dialogs().information) dialogs().information(parent, title, text);
}

void show_warning(QWidget* parent, const std::string& title, const std::string& text) {
    if (dialogs().warning) dialogs().warning(parent, title, text);
}

void show_error(QWidget* parent, const std::string& title, const std::string& text) {
    if (dialogs().error) dialogs().error(parent, title, text);
}

// Without a yes_no function the answer is No, so nothing that needs a confirmation goes ahead.
bool ask_yes_no(QWidget* parent, const std::string& title, const std::string& text, Icon icon,
                bool default_yes) {
    return dialogs().yes_no && dialogs().yes_no(parent, title, text, icon, default_yes);
}

}  // namespace corvelin
