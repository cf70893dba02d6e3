// The window's trace and bring-up tools, beside the fixed window: Record
// Trace, Save Trace and Send Raw Block.

#include "ui/frmmain.h"

#include "core/messageboxes.h"
#include "core/outputfile.h"
#include "engine/engine.h"
#include "monitor/tracefile.h"
#include "ui/elidedlabel.h"
#include "ui/passingmessage.h"
#include "ui/recordingfield.h"
#include "ui/rawblockdialog.h"
#include "ui/tracefiledialog.h"

#include <QAction>
#include <QFileDialog>
#include <QStatusBar>

#include <memory>

void frmMain::menRecordTrace_Click(bool start)
{
    if (!start) {
        stopRecordingTrace();
        return;
    }
    // The dialog asks before it replaces a file that is there.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Record Trace"),
                                                      QStringLiteral("cardtool-trace.jsonl"),
                                                      QStringLiteral("JSON Lines (*.jsonl)"));
    if (path.isEmpty() || !recordTrace(path))
        menRecordTrace->setChecked(false);
}

bool frmMain::recordTrace(const QString &path)
{
    stopRecordingTrace();
    // The file dialog has asked before naming a file that is there, so an
    // existing trace is replaced (by a new file: a link to the old one keeps
    // it). Never through a symbolic link, never over a device or a folder.
    auto writer = std::make_unique<TraceFileWriter>();
    if (!writer->open(path, OutputStream::Existing::Overwrite)) {
        m_boxes.showFailure(writer->errorString());
        menRecordTrace->setChecked(false);
        return false;
    }
    // The header goes at once: a file that records shows what it is from the start.
    if (!writer->writeHeader(m_session->traceHeader())) {
        m_boxes.showFailure(writer->errorString());
        menRecordTrace->setChecked(false);
        return false;
    }
    m_recording = std::move(writer);
    m_recordingPath = path;
    m_session->setTraceWriter(m_recording.get(), true);
    menRecordTrace->setChecked(true);
    labRecording->showRecording(path);
    return true;
}

void frmMain::stopRecordingTrace()
{
    if (!m_recording)
        return;
    m_session->setTraceWriter(nullptr);
    m_recording->close();
    m_recording.reset();
    menRecordTrace->setChecked(false);
    labRecording->showStopped();
    labPassing->showMessage(QStringLiteral("Trace recorded to %1").arg(m_recordingPath), 5000);
}

void frmMain::menSendRawBlock_Click()
{
    if (!m_session->portOpen()) {
        m_boxes.showNotice(QStringLiteral("Setting Error"), QStringLiteral("Comm port closed! Please open comm port."));
        return;
    }
    // One dialog for the window's life: it keeps what was typed and stays
    // open for the next block.
    if (!m_rawBlockDialog) {
        m_rawBlockDialog = new RawBlockDialog(this);
        connect(m_rawBlockDialog, &RawBlockDialog::sendRequested, this, [this](const QByteArray &block) {
            const bool sent = sendRawBlock(block);
            if (m_rawBlockDialog)
                m_rawBlockDialog->showOutcome(sent, labMessage->text());
        });
    }
    m_rawBlockDialog->show();
    m_rawBlockDialog->raise();
    m_rawBlockDialog->activateWindow();
}

bool frmMain::sendRawBlock(const QByteArray &block)
{
    if (!m_session->portOpen()) {
        m_boxes.showNotice(QStringLiteral("Setting Error"), QStringLiteral("Comm port closed! Please open comm port."));
        return false;
    }
    if (!engine().SendRawBlock(block)) {
        setMessageLine(QStringLiteral("Raw block not sent: an exchange is running"));
        return false;
    }
    setMessageLine(block.size() == 1 ? QStringLiteral("Raw block sent: 1 byte")
                                     : QStringLiteral("Raw block sent: %1 bytes").arg(block.size()));
    return true;
}

void frmMain::menSaveTrace_Click()
{
    // The type chosen gives a bare name its suffix before the dialog asks
    // whether to replace a file, so that it asks about the file written here.
    TraceFileDialog dialog(this, QStringLiteral("Save Trace"), QStringLiteral("cardtool-trace.txt"),
                           {QStringLiteral("Text (*.txt)"), QStringLiteral("JSON Lines (*.jsonl)")});
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString target = dialog.chosenFile();
    if (target.isEmpty())
        return;
    QString error;
    if (!saveTrace(target, &error))
        m_boxes.showFailure(error);
    else
        labPassing->showMessage(
            QStringLiteral("Trace saved to %1 (%2 records)").arg(target).arg(m_session->trace().size()), 5000);
}
