#include "dialogs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "deck_ui/box_icon.h"
#include "deck_ui/fonts.h"
#include "deck_ui/scale.h"
#include "deck_ui/style.h"

namespace corvelin {

namespace {

deck_ui::BoxIcon _drawn_icon(Icon icon) {
    switch (icon) {
        case Icon::information:
            return deck_ui::BoxIcon::information;
        case Icon::warning:
            return deck_ui::BoxIcon::warning;
        case Icon::error:
            return deck_ui::BoxIcon::error;
        case Icon::question:
            break;
    }
    return deck_ui::BoxIcon::question;
}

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

// The captions, with the letters that answer a box from the keyboard (Y, N); no stock
// icons on them (light pictures on the dark box).
void _name_buttons(QMessageBox& box) {
    for (QAbstractButton* b : box.buttons()) b->setIcon(QIcon());
    if (QAbstractButton* b = box.button(QMessageBox::Ok)) b->setText(QStringLiteral("確定"));
    if (QAbstractButton* b = box.button(QMessageBox::Yes)) b->setText(QStringLiteral("是(&Y)"));
    if (QAbstractButton* b = box.button(QMessageBox::No)) b->setText(QStringLiteral("否(&N)"));
}

// Windows falls back only to a few fonts of its own: where Segoe UI Symbol is missing (Wine)
// a box's text in the system's font shows the marks (✔ ⚠) as boxes. Fontconfig finds them.
void _add_fallback_fonts([[maybe_unused]] QMessageBox& box) {
#ifdef _WIN32
    for (QLabel* label : box.findChildren<QLabel*>()) label->setFont(deck_ui::with_fallbacks(label->font()));
#endif
}

// Plain text: printer names are the user's own and must never be read as markup. The
// icon is drawn in the palette (the stock ones are light pictures on the dark box).
void _dress(QMessageBox& box, Icon icon) {
    box.setIconPixmap(deck_ui::box_icon(_drawn_icon(icon), deck_ui::px(40), box.devicePixelRatioF()));
    box.setTextFormat(Qt::PlainText);
    box.setStyleSheet(deck_ui::dialog_style());
    _name_buttons(box);
    _add_fallback_fonts(box);
}

void _notice(Icon icon, QWidget* parent, const std::string& title, const std::string& text) {
    QMessageBox box(_qt_icon(icon), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok, parent);
    _dress(box, icon);
    box.exec();
}

// One such box per title: asking again brings the open one to the front.
void _note(QWidget* parent, const std::string& title, const std::string& text) {
    const QString name = QStringLiteral("note:") + QString::fromStdString(title);
    if (parent) {
        if (auto* open = parent->findChild<QMessageBox*>(name, Qt::FindDirectChildrenOnly)) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(title),
                                QString::fromStdString(text), QMessageBox::Ok, parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    _dress(*box, Icon::information);
    box->show();
}

bool _question(QWidget* parent, const std::string& title, const std::string& text, Icon icon,
               bool default_yes) {
    QMessageBox box(_qt_icon(icon), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    _dress(box, icon);
    box.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

DialogSet real_dialogs() {
    DialogSet d;
    d.information = [](QWidget* p, const std::string& t, const std::string& x) {
        _notice(Icon::information, p, t, x);
    };
    d.note = _note;
    d.warning = [](QWidget* p, const std::string& t, const std::string& x) {
        _notice(Icon::warning, p, t, x);
    };
    d.error = [](QWidget* p, const std::string& t, const std::string& x) { _notice(Icon::error, p, t, x); };
    d.yes_no = _question;
    return d;
}

void install_qt_translation() {
    static QTranslator qt_texts;
    if (qt_texts.load(QStringLiteral(":/i18n/qtbase_zh_TW.qm"))) QCoreApplication::installTranslator(&qt_texts);
}

DialogSet& dialogs() {
    static DialogSet set = real_dialogs();
    return set;
}

ScopedDialogs::ScopedDialogs(DialogSet replacement) : saved_(dialogs()) {
    dialogs() = std::move(replacement);
}

ScopedDialogs::~ScopedDialogs() { dialogs() = std::move(saved_); }

void show_information(QWidget* parent, const std::string& title, const std::string& text) {
    if (dialogs().information) dialogs().information(parent, title, text);
}

void show_note(QWidget* parent, const std::string& title, const std::string& text) {
    if (dialogs().note) dialogs().note(parent, title, text);
}

void show_warning(QWidget* parent, const std::string& title, const std::string& text) {
    if (dialogs().warning) dialogs().warning(parent, title, text);
}

void show_error(QWidget* parent, const std::string& title, const std::string& text) {
    if (dialogs().error) dialogs().error(parent, title, text);
}

bool ask_yes_no(QWidget* parent, const std::string& title, const std::string& text, Icon icon,
                bool default_yes) {
    return dialogs().yes_no && dialogs().yes_no(parent, title, text, icon, default_yes);
}

}  // namespace corvelin
