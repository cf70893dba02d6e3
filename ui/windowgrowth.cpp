/*
 * Computes where each control stands once its container differs in size from the layout. GrowthOf
 * gives a control's shares by name, GrownGeometry applies them to its layout rectangle, and
 * ControlPlacer does so for a container's controls at once and on each resize. The sums start from
 * the layout rectangle and not from the current one, so rounding does not add up over many
 * resizes.
 */
#include "ui/windowgrowth.h"

#include <QEvent>
#include <QHash>
#include <QWidget>

namespace {

int part(Share share, int extra)
{
    switch (share) {
    case Share::None:
        return 0;
    case Share::Half:
        return extra / 2;
    case Share::OtherHalf:
        // The remainder, not a second half: of 7 pixels Half takes 3 and this takes 4, so the two
        // together use up the room exactly.
        return extra - extra / 2;
    case Share::All:
        break;
    }
    return extra;
}

} // namespace

ControlGrowth GrowthOf(const QString &name)
{
    using S = Share;
    // Neighbours that share room need matching rules. With 101 pixels of extra width labMessage
    // grows by 50, while labCommStatus moves by 50 and grows by 51, so the gap between them stays
    // and the right edge moves by the full 101.
    static const QHash<QString, ControlGrowth> rules = {
        // In the client area.
        {QStringLiteral("splitFrames"), {S::None, S::None, S::All, S::All}},
        {QStringLiteral("labMessage"), {S::None, S::All, S::Half, S::None}},
        {QStringLiteral("labCommStatus"), {S::Half, S::All, S::OtherHalf, S::None}},
        // In the command frame.
        {QStringLiteral("cmdSendCommand"), {S::All, S::None, S::None, S::None}},
        {QStringLiteral("Label2"), {}},
        {QStringLiteral("lisCommands"), {S::None, S::None, S::All, S::Half}},
        {QStringLiteral("Label4"), {S::None, S::Half, S::None, S::None}},
        {QStringLiteral("txtParameter"), {S::None, S::Half, S::All, S::None}},
        {QStringLiteral("Label3"), {S::None, S::Half, S::None, S::None}},
        {QStringLiteral("txtWriteData"), {S::None, S::Half, S::All, S::OtherHalf}},
        // In the monitor's frame.
        {QStringLiteral("optHEX"), {}},
        {QStringLiteral("optASCII"), {}},
        {QStringLiteral("cmdClearMonitor"), {S::All, S::None, S::None, S::None}},
        {QStringLiteral("txtMonitor"), {S::None, S::None, S::All, S::All}},
        // The frames follow the splitter.
        {QStringLiteral("Frame1"), {}},
        {QStringLiteral("Frame2"), {}},
    };
    // An unknown name gives a default ControlGrowth, so that control keeps its layout rectangle.
    return rules.value(name);
}

QRect GrownGeometry(const QRect &layoutRect, const ControlGrowth &growth, const QSize &extra)
{
    // Narrower never; shorter on a short screen (LayoutCompactHeight), by the same shares.
    const int dx = qMax(0, extra.width());
    // May be negative: at -40 lisCommands loses 20, and txtWriteData moves up 20 and loses 20.
    const int dy = extra.height();
    return QRect(layoutRect.x() + part(growth.moveX, dx), layoutRect.y() + part(growth.moveY, dy),
                 layoutRect.width() + part(growth.growX, dx), layoutRect.height() + part(growth.growY, dy));
}

ControlPlacer::ControlPlacer(QWidget *container, const QSize &layoutSize, const QList<Placed> &controls)
    : QObject(container), m_container(container), m_layoutSize(layoutSize), m_controls(controls)
{
    container->installEventFilter(this);
    place();
}

void ControlPlacer::place()
{
    const QSize extra = m_container->size() - m_layoutSize;
    for (const Placed &placed : m_controls) {
        const QRect grown = GrownGeometry(placed.layoutRect, placed.growth, extra);
        // Such a control keeps its present size; the growth in width and height is ignored.
        if (placed.sizesItself)
            placed.control->move(grown.topLeft());
        else
            placed.control->setGeometry(grown);
    }
}

bool ControlPlacer::eventFilter(QObject *watched, QEvent *event)
{
    // The container already has its new size when the event arrives, so place can read it. The
    // event is passed on and the container still handles it.
    if (watched == m_container && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}
