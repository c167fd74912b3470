#pragma once
// Runs a child process and collects what it writes, keeping the windows alive while it
// waits. The program and its arguments are passed apart, never through a shell, so a
// path with blanks or quotes stays one argument.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct CommandOptions {
    double timeoutSeconds = 0;              // ignored unless above 0
    QString workingDirectory;               // empty: the program's own
    std::optional<QProcessEnvironment> environment;  // none: inherit ours
    std::function<void(const QByteArray&)> onOutput; // each piece as it arrives
};

// Returns the child's exit code; -1 when it could not be started, crashed, ran past
// the time-out, was cancelled, or when another command is still running (calls do not
// nest).
// Standard output and standard error arrive merged and are appended to *output.
int RunCommand(const QString& program, const QStringList& arguments, const CommandOptions& options,
               QByteArray* output);

inline int RunCommand(const QString& program, const QStringList& arguments, QByteArray& output)
{
    return RunCommand(program, arguments, CommandOptions{}, &output);
}

// True while a command runs (a second call is refused meanwhile).
bool IsCommandRunning();

// Ends the running command's child at once (the program is closing); RunCommand then
// returns -1. Does nothing when no command runs.
void CancelCommand();
