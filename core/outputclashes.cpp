#include "core/outputclashes.h"

#include <QFile>

#include <sys/stat.h>

void OutputClashes::addInput(const QString &what, const QString &path)
{
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return;
    Named input{what, OutputIdentity()};
    input.identity.device = status.st_dev;
    input.identity.inode = status.st_ino;
    input.identity.stream = S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
    m_inputs.append(input);
}

void OutputClashes::addOutput(const QString &what, const QString &path)
{
    Named output{what, OutputIdentity()};
    QString reason;
    if (path.isEmpty() || !IdentifyOutputFile(path, &output.identity, &reason))
        return;
    m_outputs.append(output);
}

QString OutputClashes::firstClash() const
{
    for (qsizetype i = 0; i < m_outputs.size(); ++i) {
        const Named &output = m_outputs.at(i);
        if (output.identity.stream)
            continue;
        const auto clash = [&](const Named &other) {
            return QStringLiteral("cannot write %1: it is the same file as %2").arg(output.what, other.what);
        };
        for (const Named &input : m_inputs) {
            if (input.identity == output.identity)
                return clash(input);
        }
        for (qsizetype j = 0; j < i; ++j) {
            if (m_outputs.at(j).identity == output.identity)
                return clash(m_outputs.at(j));
        }
    }
    return QString();
}
