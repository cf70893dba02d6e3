#include "ui/rawblockhistory.h"

#include "core/outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// One line a block: "hex " or "text " and the text as typed. Typed text is
// one line; a line break in it would not come back, so it is left out.
constexpr qint64 MaximumFileBytes = 1024 * 1024;

QByteArray lineOf(const TypedBlock &block)
{
    QString text = block.text;
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return (block.syntax == RawBlockSyntax::HexBytes ? QByteArray("hex ") : QByteArray("text ")) + text.toUtf8()
        + '\n';
}

} // namespace

QString RawBlockHistory::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("cardtool/rawblocks.txt"));
}

RawBlockHistory::RawBlockHistory(const QString &path) : m_path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Only as much as a history of this size can take.
    const QList<QByteArray> lines = file.read(MaximumFileBytes).split('\n');
    for (const QByteArray &line : lines) {
        TypedBlock block;
        if (line.startsWith("hex ")) {
            block.syntax = RawBlockSyntax::HexBytes;
            block.text = QString::fromUtf8(line.mid(4));
        } else if (line.startsWith("text ")) {
            block.syntax = RawBlockSyntax::EscapedText;
            block.text = QString::fromUtf8(line.mid(5));
        } else {
            continue;
        }
        m_entries.removeAll(block);
        m_entries.append(block);
    }
    while (m_entries.size() > MaximumEntries)
        m_entries.removeFirst();
}

bool RawBlockHistory::add(const TypedBlock &block, QString *reason)
{
    m_entries.removeAll(block);
    m_entries.append(block);
    while (m_entries.size() > MaximumEntries)
        m_entries.removeFirst();
    QByteArray contents;
    for (const TypedBlock &entry : m_entries)
        contents += lineOf(entry);
    QString why;
    const bool written = MakeOutputFolder(QFileInfo(m_path).absolutePath(), &why)
                         && WriteOutputFile(m_path, contents, &why);
    if (!written && reason)
        *reason = why;
    return written;
}
