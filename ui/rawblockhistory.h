#pragma once

// The blocks sent with Send Raw Block, newest last, as they were typed (the
// text and its syntax), kept across runs in a small file of the user's
// configuration folder (written through core/outputfile.h), as a terminal
// keeps its input history. At most MaximumEntries; a block sent again moves
// to the end instead of standing twice.

#include "ui/rawblock.h"

#include <QList>
#include <QString>

struct TypedBlock {
    QString text;
    RawBlockSyntax syntax = RawBlockSyntax::HexBytes;
    bool operator==(const TypedBlock &other) const { return text == other.text && syntax == other.syntax; }
};

class RawBlockHistory {
public:
    static constexpr int MaximumEntries = 100;

    // The file in the user's configuration folder ("cardtool/rawblocks.txt").
    static QString defaultPath();

    // Reads the file at path; a file that is not there is an empty history.
    explicit RawBlockHistory(const QString &path = defaultPath());

    const QList<TypedBlock> &entries() const { return m_entries; }
    // Adds a block sent and writes the file; false, with *reason, when the
    // file could not be written (the history in memory keeps it).
    bool add(const TypedBlock &block, QString *reason = nullptr);

private:
    QString m_path;
    QList<TypedBlock> m_entries;
};
