#pragma once
// Prompts as modal Qt dialogs: message boxes and the input dialogs of the script functions.

#include "comm/prompts.h"

class QtPrompts : public Prompts {
public:
    void message(Box box, const QString& text) override;
    bool okCancel(const QString& text) override;
    bool yesNo(const QString& text) override;
    int yesNoCancel(const QString& text) override;
    QString input(Field field, const QString& title, const QString& prompt) override;
    int choose(const QString& title, const QString& prompt, const QStringList& entries) override;
    QString fileName(FileMode mode, const QString& title, const QString& folder, const QStringList& filters) override;
    bool openDocument(const QString& path) override;
    bool openWebAddress(const QString& url) override;
};
