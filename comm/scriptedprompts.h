#pragma once
// A Prompts answerer for tests: installs itself while it lives, records every request and
// answers from a queue (an empty queue answers as a cancelled dialog would).

#include "comm/prompts.h"

#include <QList>
#include <QVariant>

class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts() { Prompts::install(this); }
    ~ScriptedPrompts() override { Prompts::install(nullptr); }

    QStringList asked;        // one line per request: kind, title and text
    QList<QVariant> answers;  // bool, int or QString, taken in order

    void message(Box box, const QString& text) override
    {
        asked << QStringLiteral("message %1: %2").arg(int(box)).arg(text);
    }
    bool okCancel(const QString& text) override { return next("okCancel: " + text, false).toBool(); }
    bool yesNo(const QString& text) override { return next("yesNo: " + text, false).toBool(); }
    int yesNoCancel(const QString& text) override { return next("yesNoCancel: " + text, -1).toInt(); }
    QString input(Field field, const QString& title, const QString& prompt) override
    {
        return next(QStringLiteral("input %1 %2: %3").arg(int(field)).arg(title, prompt), QString()).toString();
    }
    int choose(const QString& title, const QString& prompt, const QStringList& entries) override
    {
        return next(QStringLiteral("choose %1: %2 [%3]").arg(title, prompt, entries.join('|')), -1).toInt();
    }
    QString fileName(FileMode mode, const QString& title, const QString& folder, const QStringList& filters) override
    {
        return next(QStringLiteral("file %1 %2 in '%3' [%4]").arg(int(mode)).arg(title, folder, filters.join('|')), QString())
            .toString();
    }

    // Recorded as "open PATH"; answers that it opened.
    bool openDocument(const QString& path) override
    {
        asked << QStringLiteral("open ") + path;
        return true;
    }
    // Recorded as "web URL"; answers that it opened.
    bool openWebAddress(const QString& url) override
    {
        asked << QStringLiteral("web ") + url;
        return true;
    }

private:
    QVariant next(const QString& request, const QVariant& cancelled)
    {
        asked << request;
        return answers.isEmpty() ? cancelled : answers.takeFirst();
    }
};
