#pragma once
// Gives every widget of a class its own interface for assistive technology, where Qt's
// interface for the nearest Qt class falls short. Qt asks the factories installed last
// first, so these come before its own; each class's factory is installed once, however
// often this is called.

#include <QAccessible>

template <class Widget, class Interface>
void InstallAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& key, QObject* object) -> QAccessibleInterface* {
            auto* widget = qobject_cast<Widget*>(object);
            if (widget && key == QLatin1String(Widget::staticMetaObject.className()))
                return new Interface(widget);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}
