/*
 * Builds the window's controls from one constant table and returns them in a hash keyed by object
 * name. BuildControls walks the rows in order, has createControl make the widget for each row's
 * kind, then gives it its name, accessible name and place. A child finds its frame by looking it
 * up among the controls already built, so a frame's row has to stand before the rows that name it.
 * LayoutRect turns the table's twips into pixels.
 */
#include "ui/controltable.h"

#include "core/messagetexts.h"
#include "ui/captionframe.h"
#include "ui/elidedlabel.h"
#include "ui/monitorbox.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

const std::array<ControlRow, ControlCount> &MainWindowControls()
{
    using K = ControlKind;
    // Places count from the parent's top-left corner, not the window's: cmdSendCommand's 1920, 240
    // lies inside Frame1. The table is built on the first call and lives until the program ends,
    // so references to its rows stay valid.
    static const std::array<ControlRow, ControlCount> controls = {{
        {"Frame1", K::Frame, nullptr, "Command Controls", nullptr, 240, 0, 3975, 5415},
        {"cmdSendCommand", K::Button, "Frame1", "&Send Command", nullptr, 1920, 240, 1815, 375},
        {"Label2", K::Label, "Frame1", "Commands List", nullptr, 240, 480, 0, 0},
        {"lisCommands", K::List, "Frame1", nullptr, "Commands List", 240, 720, 3495, 2400},
        {"Label4", K::Label, "Frame1", "Command Parameter:( )", nullptr, 240, 3360, 0, 0},
        {"txtParameter", K::LineEdit, "Frame1", "Prameter", "Command Parameter", 240, 3600, 3495, 270},
        {"Label3", K::Label, "Frame1", "Write Data:( )", nullptr, 240, 3960, 0, 0},
        {"txtWriteData", K::TextBox, "Frame1", "First data\nSecond data\nThird data\n", "Write Data", 240, 4200,
         3495, 975},
        {"Frame2", K::Frame, nullptr, "Communication Monitor", nullptr, 4440, 0, 4815, 5415},
        {"optHEX", K::Option, "Frame2", "&HEX", nullptr, 240, 480, 735, 180},
        {"optASCII", K::Option, "Frame2", "&ASCII", nullptr, 1080, 480, 975, 180},
        {"cmdClearMonitor", K::Button, "Frame2", "Clear &Monitor", nullptr, 3000, 240, 1575, 375},
        {"txtMonitor", K::Monitor, "Frame2", nullptr, "Communication Monitor", 240, 720, 4335, 4455},
        {"labMessage", K::StatusLine, nullptr, MessageTexts::StartupMessage, nullptr, 240, 5640, 6375, 495},
        {"labCommStatus", K::StatusLine, nullptr, MessageTexts::PortClosedStatus, nullptr, 6840, 5640, 2415, 495},
    }};
    return controls;
}

namespace {

QWidget *createControl(const ControlRow &row, QWidget *parent)
{
    // What the caption becomes depends on the kind: the starting text of a LineEdit, TextBox or
    // StatusLine, the label of the others. List and Monitor ignore it.
    const QString caption = row.caption ? QString::fromLatin1(row.caption) : QString();
    switch (row.kind) {
    case ControlKind::Frame:
        return new CaptionFrame(caption, parent);
    case ControlKind::Button: {
        auto *button = new QPushButton(caption, parent);
        // An auto-default button in a dialog can be pressed by Enter typed in another field, which
        // would send a command unasked.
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
        // Tab moves on to the next control instead of putting a tab character into the data.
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

QRect LayoutRect(const ControlRow &row)
{
    // Integer division, exact for the rows of the table: cmdSendCommand's 1920, 240, 1815, 375
    // become 128, 16, 121, 25.
    return QRect(row.left / TwipsPerPixel, row.top / TwipsPerPixel, row.width / TwipsPerPixel,
                 row.height / TwipsPerPixel);
}

QHash<QString, QWidget *> BuildControls(QWidget *client)
{
    QHash<QString, QWidget *> built;
    // Row order is creation order, which Qt also takes as the default Tab order.
    for (const ControlRow &row : MainWindowControls()) {
        QWidget *parent = row.parent ? built.value(QLatin1String(row.parent)) : client;
        Q_ASSERT(parent);
        QWidget *control = createControl(row, parent);
        control->setObjectName(QLatin1String(row.name));
        if (row.accessibleName)
            control->setAccessibleName(QLatin1String(row.accessibleName));
        if (row.kind == ControlKind::Label) {
            // Label rows hold 0 for width and height, so only their corner is used and the size
            // comes from the caption.
            control->move(LayoutRect(row).topLeft());
            control->adjustSize();
        } else {
            control->setGeometry(LayoutRect(row));
        }
        // Names have to be unique: a second control of the same name would replace the first in
        // the hash.
        built.insert(control->objectName(), control);
    }
    return built;
}
