#pragma once

// How the main window's controls take the room beyond the layout's size.
// The two frames stand in a splitter that takes all the window's extra room,
// the monitor's frame all of its width (the operator may drag the bar between
// them to give the commands more); the message line and the status line
// share the extra width. Inside the command frame the list and the
// write-data box share the extra height and all three boxes widen; inside the
// monitor's frame the monitor takes it all. Buttons keep to their frame's
// right edge. On a screen too short for the layout the same rules give the
// height back: the list, the write-data box and the monitor are shorter
// (controltable.h's LayoutCompactHeight at most) before the client scrolls.

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

enum class Share {
    None,
    Half,      // half of the extra room, rounded down
    OtherHalf, // what Half leaves
    All,
};

struct ControlGrowth {
    Share moveX = Share::None;
    Share moveY = Share::None;
    Share growX = Share::None;
    Share growY = Share::None;
};

// The rule for a control of the window's table (or the splitter,
// "splitFrames"), by name, in the room of its container; nothing for a name
// the table does not have.
ControlGrowth GrowthOf(const QString &name);

// The geometry of a control laid out at layoutRect when its container has
// `extra` room beyond the layout's size.
QRect GrownGeometry(const QRect &layoutRect, const ControlGrowth &growth, const QSize &extra);

// Places a container's controls by their rules each time it is resized.
class ControlPlacer : public QObject {
    Q_OBJECT
public:
    struct Placed {
        QWidget *control;
        QRect layoutRect;
        ControlGrowth growth;
        bool sizesItself; // a label: only moved
    };
    // Belongs to the container; layoutSize is the container's size in the layout.
    ControlPlacer(QWidget *container, const QSize &layoutSize, const QList<Placed> &controls);

    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_container;
    QSize m_layoutSize;
    QList<Placed> m_controls;
};
