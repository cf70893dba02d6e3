#pragma once

// What the window's lines and boxes show of the engine's typed events, each
// at the moment the engine raises it: the message line rendered from each
// step's verdict (core/messagetexts.h), the beep of a step that failed, and the box of each
// problem (the common failure box, or the "Communication Error" notice when
// every attempt was refused), on the boxes that its owner hands in. The port
// session holds one for its engine; a rig that runs an engine alone may hold
// one too.

#include "core/exchangeproblem.h"
#include "core/lineevent.h"

#include <QObject>

class Engine;
class MessageBoxes;
class WindowLines;

class ExchangePresenter : public QObject {
    Q_OBJECT
public:
    // Connected before anyone else takes the engine's events, so that the
    // lines stand as the step left them when its verdict goes on.
    ExchangePresenter(Engine &engine, WindowLines &lines, MessageBoxes &boxes, QObject *parent = nullptr);

    void takeLineEvent(const LineEvent &event);
    void takeProblem(const ExchangeProblem &problem);

private:
    WindowLines &m_lines;
    MessageBoxes &m_boxes;
};
