#include "ui/recordingfield.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QStatusBar>

RecordingField::RecordingField(QStatusBar *bar) : ElidedLabel(bar)
{
    setObjectName(QStringLiteral("labRecording"));
    setAccessibleName(QStringLiteral("Recording"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar->addPermanentWidget(this);
    hide();
}

QString RecordingField::fieldText(const QString &path)
{
    return QStringLiteral("Recording ") + QFileInfo(path).fileName();
}

void RecordingField::showRecording(const QString &path)
{
    const QString text = fieldText(path);
    // Its name whole where the bar has the room, shortened where not.
    setMinimumWidth(qMin(QFontMetrics(font()).horizontalAdvance(text) + 2 * frameWidth() + 8, 220));
    setFullText(text, QStringLiteral("Every block and verdict goes to %1 as it happens").arg(path));
    show();
}

void RecordingField::showStopped()
{
    hide();
    setFullText(QString());
}
