/*
 * Saves and restores input controls by walking the widget tree under a root. Key turns each named
 * control into a path, ForEachControl visits those that have one, and ValueOf and SetValue convert
 * between control and setting by the control's class. Both directions must build the same keys, so
 * renaming a control or a named parent loses its saved value.
 */
#include "controlvalues.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>

namespace {

// The key of a control: the names from the root down to it. Unnamed controls and Qt's
// own parts are not saved.
QString Key(const QWidget* root, const QWidget* w)
{
    if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
        return QString();
    QStringList names;
    // The root's name is left out and unnamed parents are skipped: "port" in an unnamed frame
    // inside "console" gets "console/port". Controls whose paths come out equal would share one
    // setting.
    for (const QWidget* p = w; p && p != root; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            names.prepend(p->objectName());
    return names.join('/');
}

template <typename Fn>
void ForEachControl(const QWidget* root, Fn fn)
{
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString key = Key(root, w);
        if (!key.isEmpty())
            fn(key, w);
    }
}

QVariant ValueOf(const QWidget* w)
{
    // A plain push button has no state to keep; the invalid value makes Store skip it.
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->isCheckable() ? QVariant(b->isChecked()) : QVariant();
    if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        const QVariant key = c->currentData();
        return key.typeId() == QMetaType::QString ? key : QVariant(c->currentText());
    }
    // A field that masks its text is not written to the file, and SetValue leaves such a field
    // alone too.
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return e->echoMode() == QLineEdit::Normal ? QVariant(e->text()) : QVariant();
    if (const auto* t = qobject_cast<const QPlainTextEdit*>(w))
        return t->toPlainText();
    if (const auto* t = qobject_cast<const QTextEdit*>(w))
        return t->toPlainText();
    if (const auto* s = qobject_cast<const QSpinBox*>(w))
        return s->value();
    if (const auto* d = qobject_cast<const QDoubleSpinBox*>(w))
        return d->value();
    return QVariant();
}

void SetValue(QWidget* w, const QVariant& v)
{
    const QSignalBlocker blocker(w);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->isCheckable())
            b->setChecked(v.toBool());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Mirrors ValueOf, which saves the key when it is a text and the shown text otherwise.
        // When neither is found, a list that is not editable keeps its present choice.
        int i = c->findData(v.toString());
        if (i < 0)
            i = c->findText(v.toString());
        if (i >= 0)
            c->setCurrentIndex(i);
        else if (c->isEditable())
            c->setEditText(v.toString());
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->echoMode() == QLineEdit::Normal)
            e->setText(v.toString());
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        t->setPlainText(v.toString());
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        te->setPlainText(v.toString());
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
        s->setValue(v.toInt());
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
        d->setValue(v.toDouble());
    }
}

} // namespace

namespace ControlValues {

bool Store(const QWidget* root, const QString& path)
{
    QSettings file(path, QSettings::IniFormat);
    // Clearing first drops the settings of controls that have since been renamed or removed.
    file.clear();
    ForEachControl(root, [&](const QString& key, const QWidget* w) {
        const QVariant v = ValueOf(w);
        if (v.isValid())
            file.setValue(key, v);
    });
    // Writes now, so that the status read next tells whether the file could be written.
    file.sync();
    return file.status() == QSettings::NoError;
}

void Restore(QWidget* root, const QString& path)
{
    if (!QFileInfo(path).isFile())
        return;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return;
    ForEachControl(root, [&](const QString& key, QWidget* w) {
        // A control added since the last save has no setting and keeps its initial value.
        if (file.contains(key))
            SetValue(w, file.value(key));
    });
}

} // namespace ControlValues
