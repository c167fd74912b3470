/*
 * Reads settings text into an ordered list of pairs and writes that list back. Read and Parse
 * start from an empty list, and lookups scan it from the front, so the first of several equal keys
 * wins. Only pairs are kept, so comments and other skipped lines of a file are gone after a Read
 * followed by a Write.
 */
#include "keyvaluefile.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool IsBlank(char c)
{
    // 9 to 13 are the ASCII control blanks from tab to carriage return.
    return c == ' ' || (c >= 9 && c <= 13);
}

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

}  // namespace

bool KeyValueFile::Read(const QString& path)
{
    pairs.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Parse(file.readAll());
    return true;
}

void KeyValueFile::Parse(const QByteArray& text)
{
    pairs.clear();
    for (const QByteArray& line : text.split('\n')) {
        qsizetype i = 0;
        const qsizetype n = line.size();
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i == n || !IsNameStart(line[i]))
            continue;
        const qsizetype keyStart = i;
        while (i < n && IsNameChar(line[i]))
            ++i;
        const QByteArray key = line.mid(keyStart, i - keyStart);
        while (i < n && IsBlank(line[i]))
            ++i;
        // After the name only blanks may precede the "=", so "a b = 1" is passed over.
        if (i == n || line[i] != '=')
            continue;
        // Trimming also removes the carriage return that splitting at "\n" leaves on Windows line
        // ends. "A = b=c" gives the value "b=c", since only the first "=" separates.
        pairs.append({QString::fromUtf8(key), QString::fromUtf8(line.mid(i + 1).trimmed())});
    }
}

const KeyValueFile::Pair* KeyValueFile::Find(const QString& key) const
{
    for (const Pair& p : pairs)
        if (p.first == key)
            return &p;
    return nullptr;
}

bool KeyValueFile::Contains(const QString& key) const
{
    return Find(key) != nullptr;
}

QString KeyValueFile::Value(const QString& key, const QString& fallback) const
{
    const Pair* p = Find(key);
    return p ? p->second : fallback;
}

void KeyValueFile::Set(const QString& key, const QString& value)
{
    for (Pair& p : pairs) {
        if (p.first == key) {
            p.second = value;
            return;
        }
    }
    pairs.append({key, value});
}

QByteArray KeyValueFile::Text() const
{
    QByteArray text;
    for (const Pair& p : pairs)
        text += p.first.toUtf8() + " = " + p.second.toUtf8() + "\r\n";
    return text;
}

bool KeyValueFile::Write(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so each early
    // return leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = Text();
    if (file.write(text) != text.size())
        return false;
    return file.commit();
}
