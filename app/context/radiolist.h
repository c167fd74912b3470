#pragma once
// The radio list: the rows of TABLE_RADIO, row 0 reserved for the gateway. Columns:
// location mark, name, role mark, MAC, project. The marks are PaintedButtons whose tags
// ("LOCAL"/"REMOTE", "NODE"/"GATEWAY") are what the checks and the panels read. Each row
// carries a key, the radio's ID in decimal, or "-1" on a blank gateway slot.
//
// The list is the program's notion of the selected radio: the row under the cursor.

#include "app/context/radiorecord.h"

#include <QTableWidget>

class PaintedButton;

class RadioList : public QTableWidget {
    Q_OBJECT
public:
    enum Column { LocationColumn = 0, NameColumn = 1, RoleColumn = 2, MacColumn = 3, ProjectColumn = 4 };

    explicit RadioList(QWidget* parent = nullptr);

    // Removes every row and column (the next fill sets the columns up again).
    void Reset();
    // Replaces the rows by these radios, keeping the cursor row (moved up to the last row
    // when the list became shorter). Emits no selection signal.
    void Fill(const QList<RadioRecord>& radios);

    // The row under the cursor, or -1.
    int CursorRow() const;
    void SetCursorRow(int row);
    QString KeyText(int row) const;
    // The key as a number; -1 for the blank slot or a key that is no number.
    int Key(int row) const;
    QString Text(int row, Column column) const;
    QString Name(int row) const { return Text(row, NameColumn); }
    QString Mac(int row) const { return Text(row, MacColumn); }
    QString Project(int row) const { return Text(row, ProjectColumn); }
    // The tag of the mark in a mark column; empty without a mark.
    QString Tag(int row, Column column) const;
    PaintedButton* Mark(int row, Column column) const;
    // Some row's mark in the column has this tag, compared in lower case.
    bool AnyTag(Column column, const QString& lowerTag) const;
    // The first row whose MAC is this text, or -1.
    int FindMac(const QString& mac) const;
    // The row of the radio with this ID, or -1 (for a negative ID too).
    int FindKey(int id) const;
    // The row shows this radio as it was taken: the same ID, MAC and location. An ID alone
    // may name another radio (another database) or the same one reached another way.
    bool ShowsRadio(int row, int id, const QString& mac, const QString& location) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The marks of a highlighted row get a plate: the highlight would swallow a mark
    // drawn in its own colour.
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void SetupColumns();
    void SetRow(int row, const RadioRecord& radio);
    void SetMark(int row, Column column, const QString& value);
    void FitColumns();
    void PlateMarks();
};
