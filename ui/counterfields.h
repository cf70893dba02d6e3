#pragma once

// The link counters as separate fields of the status bar, each a short
// sunken label ("SD 12 / 424 B", "NAK 1 / 0") with a tip that says what it
// counts and an accessible name of its own. They stand as permanent fields,
// so that the status bar's passing messages never hide them.

#include "monitor/linkcounters.h"

#include <QList>
#include <QWidget>

class QLabel;

class CounterFields : public QWidget {
    Q_OBJECT
public:
    explicit CounterFields(QWidget *parent = nullptr);

    void showCounters(const LinkCounters &counters);

    // The field of a counter by its object name: labCountSent, labCountReceived,
    // labCountAttempts, labCountNak, labCountCan, labCountBcc, labCountTimeouts.
    QLabel *field(const QString &name) const;

private:
    QList<QLabel *> m_fields;
};
