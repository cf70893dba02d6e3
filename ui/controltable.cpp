/*
 * Holds the main window's layout as one table in twips and turns it into widgets. BuildControls
 * walks the table once to create and name the controls, then leaves their geometry to
 * PlaceControls, which can be run again with the same map whenever the scale or the monitor's room
 * changes. Rectangles come from LayoutRect, which scales a row to pixels and then, if asked,
 * shifts its edges by the room. The two frames are placed by a splitter; the other controls are
 * set directly and handed to a ControlPlacer for their container.
 */
#include "ui/controltable.h"

#include "core/messagetexts.h"
#include "ui/captionframe.h"
#include "ui/elidedlabel.h"
#include "ui/monitorbox.h"
#include "ui/windowgrowth.h"

#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>

const std::array<ControlRow, ControlCount> &MainWindowControls()
{
    using K = ControlKind;
    // A frame's row must stand before the rows that name it as parent, because BuildControls looks
    // the parent up among the controls already built. Frame1 must also come before Frame2, since
    // that is their order in the splitter.
    static const std::array<ControlRow, ControlCount> controls = {{
        {"Frame1", K::Frame, nullptr, "Command Controls", nullptr, 240, 0, 3975, 5415},
        {"cmdSendCommand", K::Button, "Frame1", "&Send Command", nullptr, 1920, 240, 1815, 375},
        {"Label2", K::Label, "Frame1", "Comman&ds List", nullptr, 240, 480, 0, 0},
        {"lisCommands", K::List, "Frame1", nullptr, "Commands List", 240, 720, 3495, 2400},
        {"Label4", K::Label, "Frame1", "Command &Parameter:( )", nullptr, 240, 3360, 0, 0},
        {"txtParameter", K::LineEdit, "Frame1", "Prameter", "Command Parameter", 240, 3600, 3495, 270},
        {"Label3", K::Label, "Frame1", "&Write Data:( )", nullptr, 240, 3960, 0, 0},
        {"txtWriteData", K::TextBox, "Frame1", "First data\nSecond data\nThird data\n", "Write Data", 240, 4200,
         3495, 975},
        {"Frame2", K::Frame, nullptr, "Communication Monitor", nullptr, 4440, 0, 4815, 5415},
        {"optHEX", K::Option, "Frame2", "&HEX", nullptr, 240, 480, 735, 180},
        {"optASCII", K::Option, "Frame2", "&ASCII", nullptr, 1080, 480, 975, 180},
        {"cmdClearMonitor", K::Button, "Frame2", "Clear &Monitor", nullptr, 3000, 240, 1575, 375},
        {"txtMonitor", K::Monitor, "Frame2", nullptr, "Communication Monitor", 240, 720, 4335, 4455},
        {"labMessage", K::StatusLine, nullptr, MessageTexts::StartupMessage, "Message", 240, 5640, 6375, 495},
        {"labCommStatus", K::StatusLine, nullptr, MessageTexts::PortClosedStatus, "Comm port status", 6840, 5640,
         2415, 495},
    }};
    return controls;
}

namespace {

// The caption serves as title, button text or first content, depending on the kind; the list and
// the monitor take none. The parent given here owns the new widget.
QWidget *createControl(const ControlRow &row, QWidget *parent)
{
    const QString caption = row.caption ? QString::fromLatin1(row.caption) : QString();
    switch (row.kind) {
    case ControlKind::Frame:
        return new CaptionFrame(caption, parent);
    case ControlKind::Button: {
        auto *button = new QPushButton(caption, parent);
        // In a dialog a push button is auto-default unless told otherwise, and Enter in a text box
        // could then press it.
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::Label:
        return new QLabel(caption, parent);
    case ControlKind::List: {
        auto *list = new QListWidget(parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        return list;
    }
    case ControlKind::LineEdit:
        return new QLineEdit(caption, parent);
    case ControlKind::TextBox: {
        auto *box = new QPlainTextEdit(parent);
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves on to the next control instead of typing a tab character into the data.
        box->setTabChangesFocus(true);
        box->setPlainText(caption);
        return box;
    }
    case ControlKind::Option:
        return new QRadioButton(caption, parent);
    case ControlKind::Monitor:
        return new MonitorBox(parent);
    case ControlKind::StatusLine: {
        auto *line = new ElidedLabel(parent);
        line->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Plain text, so that a message with angle brackets in it is shown as it is and not read
        // as rich text.
        line->setTextFormat(Qt::PlainText);
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->setWordWrap(true);
        line->setFullText(caption);
        return line;
    }
    }
    return nullptr;
}

} // namespace

qreal LayoutScale(const QFont &font)
{
    // A label row is 180 twips, a one-line box 270 twips.
    QLineEdit probe;
    // The probe is never shown; it only asks the current style how tall a one-line box with its
    // frame and margins is in this font.
    probe.setFont(font);
    // Unscaled, 180 twips are 12 pixels and 270 twips are 18. A font 15 pixels high asks for 1.25
    // and a box 27 pixels high for 1.5, so the larger, 1.5, is used for the whole layout.
    const qreal label = QFontMetricsF(font).height() / 12.0;
    const qreal box = probe.sizeHint().height() / 18.0;
    return qMax(1.0, qMax(label, box));
}

namespace {

int scaled(int twips, qreal scale)
{
    return qRound(twips * scale / TwipsPerPixel);
}

// The name must be one in the table: running past the loop is undefined behaviour, not an error
// return.
const ControlRow &rowNamed(const char *name)
{
    for (const ControlRow &row : MainWindowControls())
        if (qstrcmp(row.name, name) == 0)
            return row;
    Q_UNREACHABLE();
}

} // namespace

QRect LayoutRect(const ControlRow &row, qreal scale)
{
    // By the edges, so that controls side by side keep their gaps.
    const int left = scaled(row.left, scale);
    const int top = scaled(row.top, scale);
    // At scale 1.4 the command list goes from 22 to 349 and is 327 wide, though its width rounded
    // alone would be 326. The Send button shares its right edge, 3735 twips, and so ends at 349
    // too. A label's row yields an empty rectangle of which only the corner counts.
    return QRect(left, top, scaled(row.left + row.width, scale) - left, scaled(row.top + row.height, scale) - top);
}

QSize LayoutClientSize(qreal scale)
{
    // 635 by 426 pixels at scale 1. This leaves 270 twips to the right of the port status line and
    // 255 below it, so it has to change along with that row.
    return QSize(scaled(9525, scale), scaled(6390, scale));
}

int LayoutCompactHeight(qreal scale)
{
    // About two rows of the list and two lines of the write-data box.
    return scaled(600, scale);
}

namespace {

// A control's place at the layout's size with the room given to the monitor.
QRect placeWithRoom(const ControlRow &row, const QRect &rect, const MonitorRoom &room)
{
    // The room's values are added to rect as they are, so they must be in pixels at the same
    // scale. Controls inside a frame are in that frame's coordinates and already move with it.
    const QString name = QLatin1String(row.name);
    if (name == QLatin1String("Frame1"))
        return rect.translated(-room.clientLeft, 0).adjusted(0, 0, -room.commandFrameNarrower(), 0);
    // The frame grows by exactly monitorFrameWider(): with 30 there and a clientRight of 10, the
    // left edge goes 20 to the left and the right edge 10 to the right.
    if (name == QLatin1String("Frame2"))
        return rect.adjusted(-room.monitorFrameWider() + room.clientRight, 0, room.clientRight, 0);
    if (name == QLatin1String("cmdSendCommand"))
        return rect.translated(-room.commandFrameNarrower(), 0);
    // The Send button is also a child of Frame1 and no label, so its own test has to come before
    // this one; it moves with the frame's edge and keeps its width.
    if (row.parent && qstrcmp(row.parent, "Frame1") == 0 && row.kind != ControlKind::Label)
        return rect.adjusted(0, 0, -room.commandsNarrower, 0); // the three boxes
    if (name == QLatin1String("optHEX") || name == QLatin1String("optASCII"))
        return rect.translated(-room.monitorLeft, 0);
    if (name == QLatin1String("txtMonitor"))
        return rect.adjusted(-room.monitorLeft, 0, room.monitorFrameWider() + room.monitorRight, 0);
    if (name == QLatin1String("cmdClearMonitor"))
        return rect.translated(room.monitorFrameWider() + room.monitorRight, 0);
    // The message line and the port status line keep to the frames' outer edges.
    if (name == QLatin1String("labMessage"))
        return rect.adjusted(-room.clientLeft, 0, 0, 0);
    if (name == QLatin1String("labCommStatus"))
        return rect.adjusted(0, 0, room.clientRight, 0);
    return rect;
}

} // namespace

QRect LayoutRect(const ControlRow &row, qreal scale, const MonitorRoom &room)
{
    return placeWithRoom(row, LayoutRect(row, scale), room);
}

QHash<QString, QWidget *> BuildControls(QWidget *client, qreal scale)
{
    QHash<QString, QWidget *> built;
    auto *splitter = new QSplitter(Qt::Horizontal, client);
    splitter->setObjectName(QStringLiteral("splitFrames"));
    splitter->setAccessibleName(QStringLiteral("Commands and monitor"));
    splitter->setChildrenCollapsible(false);
    built.insert(splitter->objectName(), splitter);
    for (const ControlRow &row : MainWindowControls()) {
        QWidget *parent = row.parent ? built.value(QLatin1String(row.parent)) : client;
        Q_ASSERT(parent);
        // Frames have no parent in the table; they go into the splitter rather than straight into
        // the client.
        if (row.kind == ControlKind::Frame)
            parent = splitter;
        QWidget *control = createControl(row, parent);
        control->setObjectName(QLatin1String(row.name));
        if (row.accessibleName)
            control->setAccessibleName(QLatin1String(row.accessibleName));
        if (auto *line = qobject_cast<ElidedLabel *>(control))
            line->setFullText(line->text()); // its description, now that it has a name
        built.insert(control->objectName(), control);
        if (row.kind == ControlKind::Frame)
            splitter->addWidget(control);
    }
    // Handle 0 of a splitter is always hidden; handle 1 is the bar before the second frame, so it
    // exists only once both frames have been added.
    splitter->handle(1)->setAccessibleName(QStringLiteral("Between the commands and the monitor"));
    // The window's growth goes to the monitor.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    PlaceControls(client, built, scale, MonitorRoom());
    return built;
}

void PlaceControls(QWidget *client, const QHash<QString, QWidget *> &built, qreal scale, const MonitorRoom &room)
{
    auto *splitter = static_cast<QSplitter *>(built.value(QStringLiteral("splitFrames")));
    // The frames side by side in the splitter, its bar in the gap between them.
    const QRect commands = LayoutRect(rowNamed("Frame1"), scale, room);
    const QRect monitor = LayoutRect(rowNamed("Frame2"), scale, room);
    // QRect::right() is the last pixel inside, hence the 1. At scale 1 Frame1 ends at pixel 280
    // and Frame2 starts at 296, which gives a bar 15 wide.
    splitter->setHandleWidth(monitor.left() - commands.right() - 1);
    const QRect splitterRect(commands.topLeft(), QPoint(monitor.right(), monitor.bottom()));
    splitter->setGeometry(splitterRect);
    // The splitter stands in the client's list for both frames, which the loop below leaves out.
    QList<ControlPlacer::Placed> inClient{{splitter, splitterRect, GrowthOf(splitter->objectName()), false}};
    QHash<QString, QList<ControlPlacer::Placed>> inFrames;

    for (const ControlRow &row : MainWindowControls()) {
        QWidget *control = built.value(QLatin1String(row.name));
        QRect rect = LayoutRect(row, scale, room);
        const bool sizesItself = row.kind == ControlKind::Label;
        if (row.kind == ControlKind::Frame) {
            // The splitter shares out only the extra room (and, on a short screen, the height given back).
            control->setMinimumSize(rect.size() - QSize(0, LayoutCompactHeight(scale)));
            continue;
        }
        if (row.kind == ControlKind::Option) {
            // As tall as the style draws it, about the row's middle.
            const int height = qMax(rect.height(), control->sizeHint().height());
            // At scale 1 the HEX row covers pixels 32 to 43 with its middle at 37; a style that
            // wants 20 pixels gets a rectangle from 27 on, still around the row's text line.
            rect = QRect(rect.left(), rect.center().y() - height / 2, qMax(rect.width(), control->sizeHint().width()),
                         height);
        }
        // A label's rectangle has no size, so setting it as geometry would make the caption
        // vanish.
        if (sizesItself) {
            control->move(rect.topLeft());
            control->adjustSize();
        } else {
            control->setGeometry(rect);
        }
        const ControlPlacer::Placed placed{control, rect, GrowthOf(control->objectName()), sizesItself};
        if (row.parent)
            inFrames[QLatin1String(row.parent)] << placed;
        else
            inClient << placed;
    }

    // The two widths and the bar add up to the splitter's width, 265 + 15 + 321 = 601 at scale 1,
    // so the splitter has nothing to share out and the frames land on their layout places.
    splitter->setSizes({commands.width(), monitor.width()});
    for (auto frame = inFrames.cbegin(); frame != inFrames.cend(); ++frame) {
        QWidget *container = built.value(frame.key());
        // A placer from an earlier call was made for the old rectangles and must not stay beside
        // the new one. On the first call there is none, and deleting null does nothing.
        delete container->findChild<ControlPlacer *>(QString(), Qt::FindDirectChildrenOnly);
        const QSize frameSize = LayoutRect(rowNamed(frame.key().toLatin1().constData()), scale, room).size();
        new ControlPlacer(container, frameSize, frame.value());
    }
    // Direct children only: the frames lie below the client, and a deeper search could find and
    // delete a placer just made for one of them.
    delete client->findChild<ControlPlacer *>(QString(), Qt::FindDirectChildrenOnly);
    new ControlPlacer(client, LayoutClientSize(scale), inClient);
}
