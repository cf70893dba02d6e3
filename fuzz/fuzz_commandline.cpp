// Both command lines on any arguments (the input split at NUL bytes):
// "cardtool ..." and "cardtool run ...". Each ends in an outcome; an error
// says what is wrong; nothing crashes, whatever the numbers, ports, names and
// repeated options.

#include "app/commandline.h"
#include "fuzz/fuzzcheck.h"
#include "runner/runcommandline.h"

#include <QCoreApplication>
#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The version option reads the application's version.
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments;
    for (const QByteArray &argument : QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0'))
        arguments << QString::fromUtf8(argument);

    CommandLine window;
    if (window.parse(QStringList{QStringLiteral("cardtool")} + arguments) == CommandLine::Outcome::Error)
        FUZZ_CHECK(!window.errorText().isEmpty());

    RunCommandLine run;
    if (run.parse(arguments) == RunCommandLine::Outcome::Error)
        FUZZ_CHECK(!run.errorText().isEmpty());
    return 0;
}
