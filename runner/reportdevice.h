#pragma once

// An OutputStream as a QIODevice, so that the report writers, which write to
// any device (a buffer in the tests), write a file through the one safe way
// of writing files. Every write is checked by the stream.

#include "core/outputfile.h"

#include <QIODevice>

class ReportDevice : public QIODevice {
public:
    explicit ReportDevice(OutputStream &stream) : m_stream(stream) {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_stream.write(QByteArray::fromRawData(data, qsizetype(size))))
            return size;
        setErrorString(m_stream.errorString());
        return -1;
    }

private:
    OutputStream &m_stream;
};
