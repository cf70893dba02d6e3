/*
 * Both reads ask for no more than bytesAvailable() reports, through one shared copy.
 */
#include "link/devicecopyread.h"

QByteArray ReadCopyOf(QIODevice &device, qint64 count)
{
    const qint64 wanted = qMin(count, device.bytesAvailable());
    if (wanted <= 0)
        return QByteArray();
    QByteArray data(qsizetype(wanted), Qt::Uninitialized);
    const qint64 got = device.read(data.data(), wanted);
    // A failed read returns -1, which must become size 0 here.
    data.resize(qsizetype(qMax<qint64>(got, 0)));
    return data;
}

QByteArray ReadAllCopyOf(QIODevice &device)
{
    return ReadCopyOf(device, device.bytesAvailable());
}
