/*
 * Shows the program's prompts as modal Qt dialogs and chooses which answerer the callers get.
 * Message boxes go through ask and the input layouts through runInput, while file selection and
 * opening documents use Qt's own services directly. The modal calls block their caller but run a
 * nested event loop, so other events are still handled before they return.
 */
#include "comm/qtprompts.h"
#include "comm/monospacefont.h"

#include "ui_esc_inputdouble.h"
#include "ui_esc_inputdroplist.h"
#include "ui_esc_inputint.h"
#include "ui_esc_inputnumberarray.h"
#include "ui_esc_inputstr.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QUrl>

namespace {

QtPrompts gQtPrompts;
// Null means that the Qt dialogs answer.
Prompts* gInstalled = nullptr;

int ask(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);   // script text never becomes markup
    return box.exec();
}

// Shows one of the input layouts; the result is read from it however it was closed.
template <typename Layout, typename Setup, typename Read>
auto runInput(const QString& title, const QString& prompt, Setup setup, Read read)
{
    // With no active window the parent is null and the dialog stands alone.
    QDialog dialog(QApplication::activeWindow());
    Layout ui;
    ui.setupUi(&dialog);
    dialog.setWindowTitle(title);
    ui.msg->setFont(MonospaceFont(12));
    ui.msg->setPlainText(prompt);
    // Runs after setupUi, because setup works on widgets that do not exist before it.
    setup(ui, dialog);
    QObject::connect(ui.ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    ui.input->setFocus();
    // The result code is ignored on purpose of the contract: closing the dialog returns the
    // field's content just as OK does.
    dialog.exec();
    // The widgets belong to the dialog, so read must return a value of its own and not a reference
    // into them.
    return read(ui);
}

} // namespace

Prompts& Prompts::current()
{
    return gInstalled ? *gInstalled : gQtPrompts;
}

void Prompts::install(Prompts* prompts)
{
    // Only the pointer is kept, so the object must outlive its use here or be replaced first.
    gInstalled = prompts;
}

void QtPrompts::message(Box box, const QString& text)
{
    const auto icon = box == Box::Information ? QMessageBox::Information
                      : box == Box::Exclamation ? QMessageBox::Warning
                                                : QMessageBox::Critical;
    ask(icon, text, QMessageBox::Ok);
}

bool QtPrompts::okCancel(const QString& text)
{
    return ask(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool QtPrompts::yesNo(const QString& text)
{
    // Anything but Yes counts as no, including closing the box.
    return ask(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int QtPrompts::yesNoCancel(const QString& text)
{
    const int r = ask(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Whatever is neither Yes nor No, such as closing the box, becomes -1.
    return r == QMessageBox::Yes ? 1 : r == QMessageBox::No ? 0 : -1;
}

QString QtPrompts::input(Field field, const QString& title, const QString& prompt)
{
    // Generic lambdas, because each layout is a type of its own; they need only share the member
    // name input.
    auto text = [](auto& ui) { return ui.input->text(); };
    auto plain = [](auto&, QDialog&) {};
    auto only = [](const char* pattern) {
        return [pattern](auto& ui, QDialog& dialog) {
            // The dialog is the validator's parent and deletes it, since a line edit does not own
            // its validator.
            ui.input->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), &dialog));
        };
    };
    switch (field) {
    case Field::Text: return runInput<Ui::ESC_InputStrLayout>(title, prompt, plain, text);
    // Every part of the pattern is optional, so an empty text or a lone "-" can come back and the
    // caller must cope with it.
    case Field::Integer: return runInput<Ui::ESC_InputIntLayout>(title, prompt, only("[-+]?[0-9]*"), text);
    case Field::Number:
        // Also lets unfinished numbers such as "." or "1e" through, as they must be typeable on
        // the way to "1e5".
        return runInput<Ui::ESC_InputDoubleLayout>(title, prompt, only("[-+]?[0-9]*\\.?[0-9]*([eE][-+]?[0-9]*)?"), text);
    case Field::NumberArray: return runInput<Ui::ESC_InputNumberArrayLayout>(title, prompt, plain, text);
    }
    return {};
}

int QtPrompts::choose(const QString& title, const QString& prompt, const QStringList& entries)
{
    auto fill = [&](auto& ui, QDialog&) {
        ui.input->addItems(entries);
        // A combo box selects its first entry when filled; clearing that makes closing without a
        // choice return -1.
        ui.input->setCurrentIndex(-1);
    };
    return runInput<Ui::ESC_InputDropListLayout>(title, prompt, fill, [](auto& ui) { return ui.input->currentIndex(); });
}

QString QtPrompts::fileName(FileMode mode, const QString& title, const QString& folder, const QStringList& filters)
{
    QFileDialog dialog(QApplication::activeWindow(), title, folder);
    dialog.setNameFilters(filters);
    dialog.setAcceptMode(mode == FileMode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a file that does not exist yet, while opening requires an existing one.
    dialog.setFileMode(mode == FileMode::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

bool QtPrompts::openDocument(const QString& path)
{
    // A local file URL: the path is never handed to a shell.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtPrompts::openWebAddress(const QString& url)
{
    // Strict mode makes a malformed address an invalid URL, where the default mode would try to
    // correct it.
    return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}
