/*
 * Builds the menu once in its constructor and turns each choice into a call on the simulated unit.
 * The entries for the card, framing, faults and line act on the unit directly, while choosing a
 * trace only emits a signal and leaves the loading to whoever is connected. The two status
 * submenus are rebuilt whenever they are about to open, one from the unit and one from a callback
 * that may be set at any time after construction. Only a failed reconnect is reported here in a
 * message box.
 */
#include "app/simulatormenu.h"

#include "core/messageboxes.h"
#include "sim/simulatedunit.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>

// Both references are kept for the menu's whole life, so unit and boxes must outlive it.
SimulatorMenu::SimulatorMenu(SimulatedUnit &unit, MessageBoxes &boxes, QWidget *parent)
    : QMenu(QStringLiteral("S&imulator"), parent), m_unit(unit), m_boxes(boxes)
{
    setObjectName(QStringLiteral("menSimulator"));

    // The unit's state, read afresh each time the submenu opens.
    m_status = addMenu(QStringLiteral("Unit &Status"));
    m_status->setObjectName(QStringLiteral("simStatus"));
    connect(m_status, &QMenu::aboutToShow, this, &SimulatorMenu::showStatus);
    // Filled once now as well, so that the submenu is not empty before its first opening.
    showStatus();
    addSeparator();

    QAction *insert = addAction(QStringLiteral("&Insert Card"));
    insert->setObjectName(QStringLiteral("simInsertCard"));
    connect(insert, &QAction::triggered, this, [this] { m_unit.insertCard(); });
    QAction *remove = addAction(QStringLiteral("&Remove Card"));
    remove->setObjectName(QStringLiteral("simRemoveCard"));
    connect(remove, &QAction::triggered, this, [this] { m_unit.removeCard(); });
    addSeparator();

    // The unit's own framing, which may differ from the tool's on purpose.
    auto *bccModes = new QActionGroup(this);
    const struct {
        const char *caption;
        const char *name;
        quint8 mode;
    } modes[] = {{"Unit BCC: 1 byte", "simBcc1", 1}, {"Unit BCC: 2 byte + CR", "simBcc2", 2}};
    for (const auto &mode : modes) {
        QAction *action = addAction(QString::fromLatin1(mode.caption));
        action->setObjectName(QLatin1String(mode.name));
        action->setCheckable(true);
        // The mark comes from a default-constructed UnitConfig, not from m_unit.
        action->setChecked(mode.mode == UnitConfig().bccMode);
        bccModes->addAction(action);
        // Copied because the handler runs long after the loop's reference and the local array are
        // gone.
        const quint8 value = mode.mode;
        // An action group is exclusive by default, so choosing one mode unchecks the other. The
        // signal triggered comes from a user's choice and not from setChecked(), so setting the
        // marks above sends nothing to the unit.
        connect(action, &QAction::triggered, this, [this, value] { m_unit.setBccMode(value); });
    }
    QAction *crAnswers = addAction(QStringLiteral("Unit Answers with &CR"));
    crAnswers->setObjectName(QStringLiteral("simCrAnswers"));
    crAnswers->setCheckable(true);
    crAnswers->setChecked(UnitConfig().crAnswers);
    // Connected after setChecked(), because toggled also fires on changes made by code and would
    // otherwise send the starting state to the unit.
    connect(crAnswers, &QAction::toggled, this, [this](bool on) { m_unit.setCrAnswers(on); });
    addSeparator();

    // Each fault strikes at the place where the tool's handling shows best.
    addFault(QStringLiteral("No Answer to the Next ENQ"), "simNoAnswer", {FaultKind::NoAnswer, FaultPlace::Enq, 1, 0});
    addFault(QStringLiteral("NAK to the Next ENQ"), "simNakOnce", {FaultKind::Nak, FaultPlace::Enq, 1, 0});
    addFault(QStringLiteral("NAK to Every Attempt of the Next Command"), "simNakAlways",
             {FaultKind::Nak, FaultPlace::Enq, 3, 0});
    addFault(QStringLiteral("Bad BCC in the Next Data Frame"), "simBadBccOnce",
             {FaultKind::BadBcc, FaultPlace::DataFrame, 1, 0});
    addFault(QStringLiteral("Bad BCC in the Next Three Data Frames"), "simBadBccAlways",
             {FaultKind::BadBcc, FaultPlace::DataFrame, 3, 0});
    addFault(QStringLiteral("Split the Next Data Frame (40 ms Pause)"), "simSplitShort",
             {FaultKind::SplitBlock, FaultPlace::DataFrame, 1, 40});
    addFault(QStringLiteral("Split the Next Data Frame (200 ms Pause)"), "simSplitLong",
             {FaultKind::SplitBlock, FaultPlace::DataFrame, 1, 200});
    // This one waits for the next frame, whereas Hang Up Now below calls the unit at once.
    addFault(QStringLiteral("Hang Up at the Next Frame"), "simHangUpAtFrame",
             {FaultKind::HangUp, FaultPlace::Frame, 1, 0});
    QAction *clear = addAction(QStringLiteral("C&lear Faults"));
    clear->setObjectName(QStringLiteral("simClearFaults"));
    connect(clear, &QAction::triggered, this, [this] { m_unit.clearFaults(); });
    addSeparator();

    QAction *hangUp = addAction(QStringLiteral("&Hang Up Now"));
    hangUp->setObjectName(QStringLiteral("simHangUp"));
    connect(hangUp, &QAction::triggered, this, [this] { m_unit.hangUp(); });
    QAction *reconnectAction = addAction(QStringLiteral("Rec&onnect"));
    reconnectAction->setObjectName(QStringLiteral("simReconnect"));
    connect(reconnectAction, &QAction::triggered, this, &SimulatorMenu::reconnect);
    addSeparator();

    // A recorded session in the unit's place.
    QAction *replay = addAction(QStringLiteral("Replay a &Trace..."));
    replay->setObjectName(QStringLiteral("simReplayTrace"));
    connect(replay, &QAction::triggered, this, &SimulatorMenu::chooseReplay);
    QMenu *replayStatus = addMenu(QStringLiteral("Replay Stat&us"));
    replayStatus->setObjectName(QStringLiteral("simReplayStatus"));
    // The callback is looked up at each opening, so it may be set after this constructor; until
    // then the fixed text stands in. The entry is disabled because it is only there to be read.
    connect(replayStatus, &QMenu::aboutToShow, this, [this, replayStatus] {
        replayStatus->clear();
        replayStatus->addAction(m_replayStatus ? m_replayStatus() : QStringLiteral("no trace replayed"))
            ->setEnabled(false);
    });
}

void SimulatorMenu::chooseReplay()
{
    const QString path = QFileDialog::getOpenFileName(parentWidget(), QStringLiteral("Replay a Trace"), QString(),
                                                      QStringLiteral("Traces (*.jsonl *.json);;All files (*)"));
    // The path is empty when the dialog is cancelled, and then nothing is emitted.
    if (!path.isEmpty())
        emit replayRequested(path);
}

QAction *SimulatorMenu::addFault(const QString &caption, const char *name, const Fault &fault)
{
    QAction *action = addAction(caption);
    action->setObjectName(QLatin1String(name));
    // The fault is captured by value, since the callers pass temporaries that are gone when the
    // entry is chosen. Each choice arms it again.
    connect(action, &QAction::triggered, this, [this, fault] { m_unit.armFault(fault); });
    return action;
}

// Splits the unit's description into disabled entries. For example, "a; b, c" followed by a second
// line "d" gives the entries a, b and c, a separator, then d.
void SimulatorMenu::showStatus()
{
    // One short entry for each part of the description, a line between its lines.
    m_status->clear();
    const QStringList lines = m_unit.status().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!m_status->isEmpty())
            m_status->addSeparator();
        QString parts = line;
        // Semicolons become commas first, so that one split handles both kinds of separator.
        parts.replace(QLatin1String("; "), QLatin1String(", "));
        for (const QString &part : parts.split(QLatin1String(", "), Qt::SkipEmptyParts))
            m_status->addAction(part.trimmed())->setEnabled(false);
    }
}

void SimulatorMenu::reconnect()
{
    QString error;
    if (!m_unit.reconnect(&error))
        m_boxes.showFailure(error);
}
