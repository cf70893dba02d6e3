#pragma once

// The link counters as separate fields of the status bar, each a short
// sunken label ("SD 12 / 424 B", "RD 19.1k / 1.25 GB", "NAK 1 / 0") with a
// tip that says what it counts, an accessible name of its own and the exact
// values as its accessible description (within half a second when only
// the exact values changed, so that a flood sends few changes). Large numbers are shortened with
// units (CountText, ByteText) and each field keeps one width as its numbers
// grow, so that the bar does not jump. They stand as permanent fields, so
// that the status bar's passing messages never hide them.
//
// On a window too narrow for all of them, the fields that do not fit are
// left out from the right and a "..." field (labCountMore) shows instead,
// whose tip and description give the values left out: no field is ever
// shown cut.

#include "monitor/linkcounters.h"

#include <QList>
#include <QWidget>

class QLabel;
class QTimer;

class CounterFields : public QWidget {
    Q_OBJECT
public:
    explicit CounterFields(QWidget *parent = nullptr);

    void showCounters(const LinkCounters &counters);

    // The field of a counter by its object name: labCountSent, labCountReceived,
    // labCountAttempts, labCountNak, labCountCan, labCountBcc, labCountTimeouts.
    QLabel *field(const QString &name) const;

    // A count as the bar shows it: as it is below 10000, beyond that with
    // three digits and k or M ("19.1k", "254k", "1.25M").
    static QString CountText(qint64 count);
    // Bytes with three digits and a unit of 1000: "424 B", "1.25 kB", "12.5 MB", "1.25 GB".
    static QString ByteText(qint64 bytes);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fixWidths();
    void placeFields();

    QList<QLabel *> m_fields;
    QLabel *m_more = nullptr;
    QList<QString> m_exact; // each field's values in words, for the description and the "..." tip
    QTimer *m_describeLater = nullptr; // the descriptions of fields whose shown text stayed
};
