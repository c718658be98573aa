// Every message box of the window goes through this one replaceable set, so that the
// self-check and the tests can answer the questions themselves.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace corvelin {

enum class Icon { information, warning, error, question };

struct DialogSet {
    // An OK box with the icon of its name, modal to `parent`.
    using Notice = std::function<void(QWidget* parent, const std::string& title, const std::string& text)>;
    // Yes and No with `icon` (question or warning); true for Yes.
    using Question = std::function<bool(QWidget* parent, const std::string& title, const std::string& text,
                                        Icon icon, bool default_yes)>;
    Notice information;
    // An OK box that does not wait for its answer: the caller goes on at once.
    Notice note;
    Notice warning;
    Notice error;
    Question yes_no;
};

// The real boxes: Qt's QMessageBox in the window's colours, with the buttons named in
// Traditional Chinese.
DialogSet real_dialogs();

// Loads Qt's own Traditional Chinese texts (built into the program) for what Qt draws
// itself, such as the log's context menu. Call once, after the application exists.
void install_qt_translation();

// The set in force; a caller may replace any member. GUI thread only.
DialogSet& dialogs();

// Puts the set back as it was when it goes out of scope.
class ScopedDialogs {
public:
    explicit ScopedDialogs(DialogSet replacement);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    DialogSet saved_;
};

// Calls through the set in force; a member left empty counts as "closed at once" (No).
void show_information(QWidget* parent, const std::string& title, const std::string& text);
void show_note(QWidget* parent, const std::string& title, const std::string& text);
void show_warning(QWidget* parent, const std::string& title, const std::string& text);
void show_error(QWidget* parent, const std::string& title, const std::string& text);
bool ask_yes_no(QWidget* parent, const std::string& title, const std::string& text,
                Icon icon = Icon::question, bool default_yes = true);

}  // namespace corvelin
