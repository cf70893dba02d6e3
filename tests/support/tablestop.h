#pragma once

// A table of cases that stops at its first failed row: the rows after it are
// skipped, so that a broken build fails in the time of one row rather than of
// every row, each waiting out its bound. The test object calls skipAfterFailure()
// from init() and noteResult() from cleanup().
//
//   void init() { TABLE_STOP_INIT(m_tableStop); }
//   void cleanup() { m_tableStop.noteResult(); }

#include <QSet>
#include <QString>
#include <QtTest>

class TableStop {
public:
    // True when an earlier row of the running test function failed.
    bool stopped() const { return m_failedFunctions.contains(QString::fromLatin1(QTest::currentTestFunction())); }
    void noteResult()
    {
        if (QTest::currentTestFailed())
            m_failedFunctions.insert(QString::fromLatin1(QTest::currentTestFunction()));
    }

private:
    QSet<QString> m_failedFunctions;
};

// QSKIP returns from the function it stands in, so this is a macro for init().
#define TABLE_STOP_INIT(stop)                                                                      \
    do {                                                                                           \
        if ((stop).stopped())                                                                      \
            QSKIP("an earlier row of this table failed");                                          \
    } while (false)
