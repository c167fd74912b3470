#pragma once
// The window of the network's dynamic parameters (panel 3 of the main window). So far
// only what the main window calls.

#include <QWidget>

struct IdeContext;

class DynParameters : public QWidget {
    Q_OBJECT
public:
    explicit DynParameters(QWidget* parent = nullptr);

    void SetContext(IdeContext* ctx) { context = ctx; }
    // Called when the DYN tab is shown, with the selected radio's ID or -1.
    void ResetSlotDiagram(int radioId);

private:
    IdeContext* context = nullptr;
};
