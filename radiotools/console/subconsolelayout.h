#pragma once
// The console's frame builders: one small panel per frame type, shown one at a time. Each
// turns its fields into a radio command and hands it to the console through WhenCommand
// on every change, so the console's resulting frame follows what the user types.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
namespace Ui {
class EnterProtocolLayout;
class ExitProtocolLayout;
class TXLongDataLayout;
class TXReduxDataLayout;
class VMExecuteLayout;
class DeviceLayout;
class DYNConfigLayout;
class TransparentLayout;
class ScriptCommandLayout;
} // namespace Ui

class SubConsoleLayout {
public:
    // (command byte or -1 for none, payload as "0xHH" tokens one blank apart (it may
    // begin with a blank), reply code or -1 for none, reply pattern tail).
    using Command = std::function<void(int cmd, const QString& payload, int responseCode, const QString& responseTail)>;
    Command WhenCommand;

protected:
    void Emit(int cmd, const QString& payload, int responseCode, const QString& responseTail) const;
};

// The text the API link-mode entry sends ("DNTCFG\r\n"); it has no command byte.
class EnterProtocolLayout : public QWidget, public SubConsoleLayout {
    Q_OBJECT
public:
    explicit EnterProtocolLayout(QWidget* parent = nullptr);
    ~EnterProtocolLayout() override;
    void Build();

private:
    std::unique_ptr<Ui::EnterProtocolLayout> ui;
};

class ExitProtocolLayout : public QWidget, public SubConsoleLayout {
    Q_OBJECT
public:
    explicit ExitProtocolLayout(QWidget* parent = nullptr);
    ~ExitProtocolLayout() override;
    void Build();

private:
    std::unique_ptr<Ui::ExitProtocolLayout> ui;
};

// A broadcast phase and the data to transmit; the text goes out as its UTF-8 bytes.
class TXLongDataLayout : public QWidget, public SubConsoleLayout {
    Q_OBJECT
public:
    explicit TXLongDataLayout(QWidget* parent = nullptr);
    ~TXLongDataLayout() override;
    // A phase list without a value gets phase 0; then the build.
    void Select();
    void Build();

private:
    std::unique_ptr<Ui::TXLongDataLayout> ui;
};

class TXReduxDataLayout : public QWidget, public SubConsoleLayout {
    Q_OBJECT
public:
    explicit TXReduxDataLayout(QWidget* parent = nullptr);
    ~TXReduxDataLayout() override;
    void Build();

private:
    std::unique_ptr<Ui::TXReduxDataLayout> ui;
};

class VMExecuteLayout : public QWidget, public SubConsoleLayout {
    Q_OBJECT
public:
    explicit VMExecuteLayout(QWidget* parent = nullptr);
    ~VMExecuteLayout() override;
    void Build();

private:
    std::unique_ptr<Ui::VMExecuteLayout> ui;
};

// Reset, register read, register write and memory transfer: one panel whose fields
// follow the command.
class DeviceLayout : public QWidget, public SubConsoleLayout {
    Q_OBJECT
public:
    enum CommandKind { Reset = 0, Read = 1, Write = 2, Transfert = 3 };

    explicit DeviceLayout(QWidget* parent = nullptr);
    ~DeviceLayout() override;
    void SetCommand(int kind);
    void Build();

    int command = Reset;

private:
    std::unique_ptr<Ui::DeviceLayout> ui;
};

class DYNConfigLayout : public QWidget, public SubConsoleLayout {
    Q_OBJECT
public:
    explicit DYNConfigLayout(QWidget* parent = nullptr);
    ~DYNConfigLayout() override;
    // Lists without a value get the network's defaults; then the build.
    void Select();
    void Build();

private:
    std::unique_ptr<Ui::DYNConfigLayout> ui;
};

// A line of the TRANSPARENT mode, typed as hexadecimal bytes.
class TransparentLayout : public QWidget, public SubConsoleLayout {
    Q_OBJECT
public:
    explicit TransparentLayout(QWidget* parent = nullptr);
    ~TransparentLayout() override;
    void Build();
    QCheckBox* CrLfOption() const;

private:
    std::unique_ptr<Ui::TransparentLayout> ui;
};

// The choice of a command script from the program's "config" folder.
class ScriptCommandLayout : public QWidget, public SubConsoleLayout {
    Q_OBJECT
public:
    explicit ScriptCommandLayout(QWidget* parent = nullptr);
    ~ScriptCommandLayout() override;
    // Lists the files of the folder (hidden ones too), by name, and selects the first.
    void Refresh(const QString& folder);
    QString ChosenScript() const;
    bool Loop() const;
    bool UseEob() const;
    QPushButton* LaunchButton() const;

private:
    std::unique_ptr<Ui::ScriptCommandLayout> ui;
};
