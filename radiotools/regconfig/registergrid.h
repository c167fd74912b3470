#pragma once
// The register window's grid: one row per parameter with its register label, title, an
// info button, the value editor its W_TYPE asks for, write and read buttons, a lamp and
// a status text. A reserved parameter has only label, title and status.
//
// Only the editors are widgets. The buttons and the lamp are pictures of their cells,
// pressed by a click on the cell: a map of a thousand parameters stays quick to show,
// which thousands of sibling widgets are not. Moving the mouse only changes which row's
// info button shows its picture. The wheel scrolls the grid; it changes a drop list only
// once the user has taken that list up.

#include "radioproto/registertemplate.h"

#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <optional>

class RegisterGrid : public QTableWidget {
    Q_OBJECT
public:
    enum Column {
        LabelColumn = 0,
        TitleColumn,
        InfoColumn,
        ValueColumn,
        WriteColumn,
        ReadColumn,
        LampColumn,
        StatusColumn,
        ColumnCount
    };

    explicit RegisterGrid(QWidget* parent = nullptr);

    // The user changed a row's editor; pressed its write or read button; pressed the info
    // button of the row under the mouse.
    std::function<void(int row)> onEdited;
    std::function<void(int row)> onWrite;
    std::function<void(int row)> onRead;
    std::function<void()> onInfo;
    // A double click anywhere but on a button.
    std::function<void()> onDoubleClicked;

    // Replaces the rows: each parameter's editor shows its default, its status is
    // "UNKNOWN" and its lamp white.
    void SetRows(const QList<RegisterTemplate>& templates);

    // The status text and lamp image (an image name; a row without lamp ignores it).
    void SetState(int row, const QString& status, const QString& lamp);
    void SetStatus(int row, const QString& status);
    QString Status(int row) const;
    QString Lamp(int row) const;

    // What the row's editor holds for writing: a drop list's raw value, a line's text.
    // Nothing when the editor is disabled, absent, or a drop list item without raw value
    // is chosen.
    std::optional<QString> EditorValue(int row) const;
    // Shows a value without counting it as the user's edit: a drop list selects the item
    // whose raw value it is (none such: the selection stays), a line takes the text.
    void ShowValue(int row, const QString& value);
    QWidget* Editor(int row) const { return cellWidget(row, ValueColumn); }

    // The row whose info button shows its picture; -1 before the mouse came.
    int HoverRow() const { return hoverRow; }
    // Whether the cell holds a button (or the lamp), and its picture's name.
    bool HasButton(int row, Column column) const;
    // The cell is a button a click presses: write, read, or the info button shown.
    bool IsButton(int row, int column) const;
    QString Picture(int row, Column column) const;

    // Room for the header and a few rows: the window is never squeezed below them.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The mouse entering an editor enters its cell.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Presses a button cell for assistive technology, as a click does.
    friend class RegisterGridAccessible;

    void SetupColumns();
    void FitColumns();
    void Hover(int row);
    void Clicked(int row, int column);
    void AddRow(int row, const RegisterTemplate& t);
    void SetPicture(int row, Column column, const QString& name, const QString& tip);

    int hoverRow = -1;
};
