/*
 * Keeps a unit's finished steps on disk, already in the form of each report, until the reports are
 * written. open() makes a spill per wanted report, append() feeds them and the copy calls stream
 * them out. The first failed write sets m_error, which stops later writes and makes the copy of
 * either spill fail.
 */
#include "runner/reportspill.h"


#include <QIODevice>

namespace {

std::unique_ptr<SpillFile> spillFile(QString *error)
{
    auto file = std::make_unique<SpillFile>();
    if (!file->open()) {
        *error = file->errorString();
        return nullptr;
    }
    return file;
}

} // namespace

bool writeAll(QIODevice *out, const QByteArray &bytes, QString *error)
{
    // A short write counts as a failure too.
    if (out->write(bytes) == bytes.size())
        return true;
    *error = out->errorString();
    return false;
}

bool ReportSpill::open(const QString &name, StepForm junitForm, StepForm jsonForm, QString *error)
{
    m_className = name;
    m_junitForm = std::move(junitForm);
    m_jsonForm = std::move(jsonForm);
    // An empty form leaves its pointer null: append() then skips that report, and copy() succeeds
    // without writing anything.
    if (m_junitForm && !(m_junit = spillFile(error)))
        return false;
    if (m_jsonForm && !(m_json = spillFile(error)))
        return false;
    return true;
}

void ReportSpill::write(SpillFile *file, const QByteArray &bytes)
{
    if (!file || !m_error.isEmpty())
        return;
    if (!file->append(bytes))
        m_error = file->errorString();
}

void ReportSpill::append(const StepRecord &step)
{
    if (m_junit)
        write(m_junit.get(), m_junitForm(step));
    if (m_json) {
        // The comma goes before each object but the first, so none trails: three steps give a, b
        // and c with two separators.
        write(m_json.get(), (m_jsonEmpty ? QByteArray() : QByteArray(",\n")) + m_jsonForm(step));
        m_jsonEmpty = false;
    }
}

bool ReportSpill::copy(const SpillFile *from, QIODevice *out, QString *error) const
{
    if (!from)
        return true;
    // A report without some of its steps is not whole: it is not written,
    // and the report of an earlier run stays as it was.
    if (!m_error.isEmpty()) {
        *error = QStringLiteral("steps of %1 were lost on the way: %2").arg(m_className, m_error);
        return false;
    }
    return from->readBack([&](const QByteArray &piece) { return writeAll(out, piece, error); }, error);
}

bool ReportSpill::copyJunit(QIODevice *out, QString *error) const
{
    return copy(m_junit.get(), out, error);
}

bool ReportSpill::copyJson(QIODevice *out, QString *error) const
{
    return copy(m_json.get(), out, error);
}
