#pragma once
// The program's plain settings files: one "KEY = value" per line (serial.ini,
// KorvanetGUI.ini, the target definition).
//
// Reading takes every line that starts, after blanks, with a name (a letter or "_", then
// letters, digits and "_"), then blanks, "=" and the value; the value is the rest of the
// line without its outer blanks and may hold "=" and inner blanks. Other lines (blank,
// comments, garbage) are passed over. Keys keep their file order; a key may appear more
// than once, and a lookup takes its first appearance.
//
// Writing replaces the whole file with one "KEY = value\r\n" line per pair, in order.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

class KeyValueFile {
public:
    using Pair = std::pair<QString, QString>;

    // False when the file cannot be read; the pairs are then empty.
    bool Read(const QString& path);
    void Parse(const QByteArray& text);

    bool Contains(const QString& key) const;
    // The value of the key's first appearance, or the fallback when it is missing.
    QString Value(const QString& key, const QString& fallback = QString()) const;
    // Replaces the value of the key's first appearance, or appends the pair.
    void Set(const QString& key, const QString& value);

    const QList<Pair>& Pairs() const { return pairs; }

    QByteArray Text() const;
    // Replaces the file as a whole (never leaves it half written); false on failure.
    bool Write(const QString& path) const;

private:
    const Pair* Find(const QString& key) const;

    QList<Pair> pairs;
};
