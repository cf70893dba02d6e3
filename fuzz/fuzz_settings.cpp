// The settings file (~/.config/cardtool/cardtool.conf) with any content: the
// devices remembered for the Comm entries, the View options and the monitor's
// line bound. Whatever it holds, the values read are sane (a line bound of 2
// or more), the start's port map takes every remembered device as a device,
// and --list-ports shows them without a control character.

#include "app/commandline.h"
#include "app/startup.h"
#include "app/viewsettings.h"
#include "fuzz/fuzzcheck.h"
#include "link/devicememory.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static int files = 0;
    // A new name each time: QSettings keeps what it read of a file it knows.
    const QString path = folder.filePath(QStringLiteral("cardtool%1.conf").arg(++files));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        const ViewSettings view = ReadViewSettings(settings);
        FUZZ_CHECK(view.maximumLines >= 2);

        DeviceMemory memory(settings);
        CommandLineOptions options;
        options.portMap = StartPortMap(options, memory);
        for (int port = 1; port <= PortMap::PortCount; ++port)
            FUZZ_CHECK(!options.portMap.device(port).isEmpty());
        const QString listing = CommandLine::portListing({}, options);
        for (const QChar c : listing)
            FUZZ_CHECK(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7F
                                                 && !(c.unicode() >= 0x80 && c.unicode() < 0xA0)));
    }
    QFile::remove(path);
    return 0;
}
