#pragma once
// The page shown after start-up (panel 4 of the main window): short texts on the tabs
// and six large buttons. Five lead into the main window's commands through IdeContext;
// DATASHEETS opens the radio datasheets of the "doc" folder.

#include <QWidget>

#include <memory>

namespace Ui {
class Greeting;
}
struct IdeContext;

class Greeting : public QWidget {
    Q_OBJECT
public:
    explicit Greeting(QWidget* parent = nullptr);
    ~Greeting() override;

    void SetContext(IdeContext* ctx) { context = ctx; }
    // Opens every PDF of "doc" (any case of the extension) with the system's viewer;
    // silent when there is none, or when a viewer fails.
    void OpenDatasheets();

private:
    IdeContext* context = nullptr;
    std::unique_ptr<Ui::Greeting> ui;
};
