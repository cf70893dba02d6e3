#pragma once

// Reading a device's bytes into an array of their own.
//
// QIODevice::read(n) and readAll() hand out the device's buffer block itself
// when it holds just what is asked: a QSerialPort block is 32 KiB, a
// QTcpSocket's 16 KiB, for the few characters of one block of the line. The
// device then allocates a new block for its next read, so a session tears a
// block down and builds it again around every block it receives. Under that
// pattern the heap of a long session fragments and the process keeps growing
// (by about half a megabyte every thousand commands) though nothing is kept.
// Copied out, the block stays with the device for every read that follows.

#include <QByteArray>
#include <QIODevice>

// Up to count bytes that the device holds, in an array just their size.
QByteArray ReadCopyOf(QIODevice &device, qint64 count);
// Everything the device holds, the same way.
QByteArray ReadAllCopyOf(QIODevice &device);
