#include "runner/reportspill.h"


#include <QDir>

namespace {

constexpr qint64 CopyChunk = 64 * 1024;

std::unique_ptr<QTemporaryFile> spillFile(QString *error)
{
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("cardtool-run-XXXXXX")));
    if (!file->open()) {
        *error = QStringLiteral("cannot make a temporary file in %1: %2").arg(QDir::tempPath(), file->errorString());
        return nullptr;
    }
    return file;
}

bool copy(QTemporaryFile *from, QIODevice *out, QString *error)
{
    if (!from)
        return true;
    if (!from->flush() || !from->seek(0)) {
        *error = from->errorString();
        return false;
    }
    while (!from->atEnd()) {
        const QByteArray chunk = from->read(CopyChunk);
        if (chunk.isEmpty() && !from->atEnd()) {
            *error = from->errorString();
            return false;
        }
        if (!writeAll(out, chunk, error))
            return false;
    }
    return true;
}

} // namespace

bool writeAll(QIODevice *out, const QByteArray &bytes, QString *error)
{
    if (out->write(bytes) == bytes.size())
        return true;
    *error = out->errorString();
    return false;
}

bool ReportSpill::open(StepForm junitForm, StepForm jsonForm, QString *error)
{
    m_junitForm = std::move(junitForm);
    m_jsonForm = std::move(jsonForm);
    if (m_junitForm && !(m_junit = spillFile(error)))
        return false;
    if (m_jsonForm && !(m_json = spillFile(error)))
        return false;
    return true;
}

void ReportSpill::write(QTemporaryFile *file, const QByteArray &bytes)
{
    if (!file || !m_error.isEmpty())
        return;
    if (file->write(bytes) != bytes.size())
        m_error = QStringLiteral("the temporary file %1: %2").arg(file->fileName(), file->errorString());
}

void ReportSpill::append(const StepRecord &step)
{
    if (m_junit)
        write(m_junit.get(), m_junitForm(step, m_framing));
    if (m_json) {
        write(m_json.get(), (m_jsonEmpty ? QByteArray() : QByteArray(",\n")) + m_jsonForm(step, m_framing));
        m_jsonEmpty = false;
    }
}

bool ReportSpill::copyJunit(QIODevice *out, QString *error) const
{
    return copy(m_junit.get(), out, error);
}

bool ReportSpill::copyJson(QIODevice *out, QString *error) const
{
    return copy(m_json.get(), out, error);
}
