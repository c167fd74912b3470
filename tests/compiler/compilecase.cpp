/*
 * Turns the text of a case file into CompileCase records and compares tree dumps with their
 * patterns. ReadCaseFile collects lines under the latest block header and passes each finished
 * block to applyBlock, which fills in the case begun last, with parseBin and unescape doing the
 * byte-level work. Errors travel through the caller's string, which must be non-null and empty on
 * entry, because an empty string is the test for success; any error discards all cases.
 * MatchAstPattern stands apart and reports a mismatch through its return value.
 */
#include "compilecase.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Every line gets its own line feed, so no lines give an empty text and one empty line gives "\n".
QByteArray joinLines(const QList<QByteArray>& lines)
{
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + '\n';
    return text;
}

// Only \x followed by two more characters is treated as an escape; other backslashes, and a \x cut
// short by the end of the text, are copied as they are.
QByteArray unescape(const QByteArray& text, QString* error)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bool ok = false;
            const int value = text.mid(i + 2, 2).toInt(&ok, 16);
            if (!ok) {
                *error = QStringLiteral("bad \\x escape");
                return {};
            }
            out += static_cast<char>(value);
            // Skips x and both digits, while the loop's own step covers the backslash: \x41 at
            // index 0 yields one 'A' and reading resumes at index 4.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Builds the image by placing bytes at growing addresses, with zeros in the gaps. A later line
// overwrites bytes an earlier one put at the same address.
std::optional<QByteArray> parseBin(const QList<QByteArray>& lines, QString* error)
{
    QByteArray image;
    // Stays -1 without a size line, which keeps "size: 0" distinct from no size at all.
    qsizetype size = -1;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            *error = QStringLiteral("bin line without address: ") + QString::fromLatin1(line);
            return std::nullopt;
        }
        const QByteArray head = line.left(colon).trimmed();
        bool ok = false;
        if (head == "size") {
            // Base 0 accepts decimal as well as prefixed numbers, so 256 and 0x100 are equal here,
            // whereas addresses are always read as hexadecimal.
            size = line.mid(colon + 1).trimmed().toLongLong(&ok, 0);
            if (!ok) {
                *error = QStringLiteral("bad size");
                return std::nullopt;
            }
            continue;
        }
        qsizetype address = head.toLongLong(&ok, 16);
        if (!ok) {
            *error = QStringLiteral("bad address: ") + QString::fromLatin1(head);
            return std::nullopt;
        }
        // Expand "(a b)*N" groups, then place the bytes.
        QList<QByteArray> bytes;
        QList<QByteArray> group;
        bool inGroup = false;
        // Groups are split at spaces like everything else. For "(00 ff)*2" the tokens are "(00"
        // and "ff)*2": the first opens the group with 00, the second adds ff and repeats the pair,
        // giving 00 ff 00 ff.
        for (QByteArray token : line.mid(colon + 1).simplified().split(' ')) {
            if (token.isEmpty())
                continue;
            if (token.startsWith('(')) {
                inGroup = true;
                token = token.mid(1);
            }
            const qsizetype close = token.indexOf(')');
            if (!inGroup) {
                bytes += token;
                continue;
            }
            if (close < 0) {
                group += token;
                continue;
            }
            // A closing parenthesis standing at the start of its token has no byte before it to
            // add.
            if (close > 0)
                group += token.left(close);
            const QByteArray repeat = token.mid(close + 1);
            const int times = repeat.startsWith('*') ? repeat.mid(1).toInt() : 1;
            for (int t = 0; t < times; ++t)
                bytes += group;
            group.clear();
            inGroup = false;
        }
        for (const QByteArray& b : bytes) {
            const int value = b.toInt(&ok, 16);
            if (!ok || value < 0 || value > 255) {
                *error = QStringLiteral("bad byte: ") + QString::fromLatin1(b);
                return std::nullopt;
            }
            // Grows only as far as needed: a first byte at 0x10 makes the image 17 bytes long, the
            // first 16 of them zero.
            if (image.size() <= address)
                image.resize(address + 1, '\0');
            image[address++] = static_cast<char>(value);
        }
    }
    // Applied after all bytes are placed, so the size line may stand anywhere and can both pad and
    // cut the image.
    if (size >= 0)
        image.resize(size, '\0');
    return image;
}

bool applyBlock(CompileCase& c, const QByteArray& header, const QList<QByteArray>& lines, QString* error)
{
    const QList<QByteArray> words = header.simplified().split(' ');
    const QByteArray kind = words.value(0);
    const QList<QByteArray> options = words.mid(1);
    if (kind == "source") {
        QByteArray text = joinLines(lines);
        // The order of the three options matters. The final line feed is dropped before escapes
        // are decoded, so a trailing \x0a survives nolf, and crlf comes last, so it also widens
        // line feeds that came from escapes.
        if (options.contains("nolf") && text.endsWith('\n'))
            text.chop(1);
        if (options.contains("escapes"))
            text = unescape(text, error);
        if (options.contains("crlf"))
            text.replace("\n", "\r\n");
        c.source = text;
        c.hasSource = true;
    } else if (kind == "file") {
        c.fileName = QString::fromUtf8(lines.value(0));
    } else if (kind == "args") {
        QStringList args;
        for (const QByteArray& line : lines)
            args += QString::fromUtf8(line);
        // Assigned even when the block is empty, which means a run without arguments and not the
        // default of passing the file name.
        c.args = args;
    } else if (kind == "mkdir") {
        for (const QByteArray& line : lines)
            c.mkdirs += QString::fromUtf8(line);
    } else if (kind == "status") {
        bool ok = false;
        c.status = lines.value(0).trimmed().toInt(&ok);
        if (!ok)
            *error = QStringLiteral("bad status");
    } else if (kind == "stderr") {
        c.output = joinLines(lines);
    } else if (kind == "files") {
        QStringList files;
        for (const QByteArray& word : lines.value(0).simplified().split(' '))
            if (!word.isEmpty())
                files += QString::fromLatin1(word);
        // An empty block sets an empty list, so no outputs are expected; only a missing block
        // leaves the default.
        c.files = files;
    } else if (kind == "sym" || kind == "hdr" || kind == "ihx") {
        c.exactFiles[QString::fromLatin1(kind)] = joinLines(lines);
    } else if (kind == "dbg") {
        // Lines A and B become "\nA\n\nB\n\n", the spacing of the listing file.
        QByteArray text = "\n" + lines.value(0);
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += "\n\n" + lines[i];
        c.exactFiles[QStringLiteral("dbg")] = text + "\n\n";
    } else if (kind == "bin") {
        c.bin = parseBin(lines, error);
    } else if (kind == "ast") {
        c.astPattern = lines;
        c.hasAst = true;
    } else {
        *error = QStringLiteral("unknown block kind ") + QString::fromLatin1(kind);
    }
    return error->isEmpty();
}

}  // namespace

QList<CompileCase> ReadCaseFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return {};
    }
    // A final line feed leaves one empty element after the split, removed below so that it does
    // not count as a line.
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    QList<CompileCase> cases;
    QByteArray header;
    QList<QByteArray> block;
    bool inBlock = false;
    // Runs at every header and once after the last line. At the first "===" nothing has been
    // collected, and the inBlock test makes the call harmless.
    auto finishBlock = [&] {
        // Blank lines that separate cases belong to no block.
        while (!block.isEmpty() && block.last().isEmpty())
            block.removeLast();
        if (inBlock && !cases.isEmpty())
            applyBlock(cases.last(), header, block, error);
        inBlock = false;
        block.clear();
    };
    for (const QByteArray& line : lines) {
        // Checked before block contents, so a source line cannot begin with "=== " or "--- "
        // literally; with the escapes option it can be written as \x3d== instead.
        if (line.startsWith("=== ")) {
            finishBlock();
            cases.append(CompileCase{});
            cases.last().name = QString::fromUtf8(line.mid(4).trimmed());
        } else if (line.startsWith("--- ")) {
            finishBlock();
            header = line.mid(4);
            inBlock = true;
        } else if (inBlock) {
            // Inside a block, lines starting with # are content, not comments.
            block += line;
        } else if (!line.startsWith('#') && !line.trimmed().isEmpty()) {
            *error = QStringLiteral("text outside a block: ") + QString::fromUtf8(line);
        }
        if (!error->isEmpty())
            return {};
    }
    // No header follows the last block, so it is closed here.
    finishBlock();
    for (const CompileCase& c : cases)
        if (!c.hasSource && !c.args)
            *error = QStringLiteral("case without source: ") + c.name;
    return error->isEmpty() ? cases : QList<CompileCase>{};
}

QString MatchAstPattern(const QList<QByteArray>& pattern, const QByteArray& dump)
{
    QList<QByteArray> lines = dump.split('\n');
    if (!dump.endsWith('\n'))
        return QStringLiteral("the dump does not end with a line feed");
    lines.removeLast();
    if (lines.size() != pattern.size())
        return QStringLiteral("%1 lines, expected %2").arg(lines.size()).arg(pattern.size());

    // The name in braces is optional; a plain %p leaves the capture empty.
    static const QRegularExpression placeholder(QStringLiteral(R"(%p(?:\{(\w+)\})?)"));
    // Maps each placeholder name to the first pointer seen for it, across all lines of the dump.
    std::map<QString, QString> bound;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString want = QString::fromUtf8(pattern[i]);
        QString regex = QStringLiteral("^");
        QStringList names;
        qsizetype from = 0;
        for (auto it = placeholder.globalMatch(want); it.hasNext();) {
            const auto m = it.next();
            // Text between placeholders is escaped so that brackets or dots in the dump match
            // literally and add no capture groups of their own.
            regex += QRegularExpression::escape(want.mid(from, m.capturedStart() - from));
            regex += QStringLiteral("(0x[0-9a-f]+)");
            names += m.captured(1);
            from = m.capturedEnd();
        }
        regex += QRegularExpression::escape(want.mid(from)) + QStringLiteral("$");
        const auto match = QRegularExpression(regex).match(QString::fromUtf8(lines[i]));
        if (!match.hasMatch())
            return QStringLiteral("line %1: \"%2\" does not match \"%3\"")
                .arg(i + 1)
                .arg(QString::fromUtf8(lines[i]), want);
        for (qsizetype n = 0; n < names.size(); ++n) {
            if (names[n].isEmpty())
                continue;
            // Capture 0 is the whole match, so the name at index n belongs to capture n + 1.
            const QString pointer = match.captured(static_cast<int>(n + 1));
            // emplace leaves an existing entry alone, so a repeated name is compared with its
            // first pointer.
            const auto [it, fresh] = bound.emplace(names[n], pointer);
            if (!fresh && it->second != pointer)
                return QStringLiteral("line %1: %{%2} is %3, earlier %4").arg(i + 1).arg(names[n], pointer, it->second);
        }
    }
    return {};
}
