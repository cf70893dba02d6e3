/*
 * Wraps a Linux eventfd whose counter wake() raises and drain() reads back to zero, so several
 * wakes before one drain merge into one.
 */
#include "sim/wakesignal.h"

#include <QtGlobal>

#include <sys/eventfd.h>
#include <unistd.h>

WakeSignal::~WakeSignal()
{
    close();
}

bool WakeSignal::open()
{
    close();
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return wakeFd >= 0;
}

void WakeSignal::close()
{
    if (wakeFd >= 0)
        ::close(wakeFd);
    wakeFd = -1;
}

void WakeSignal::wake()
{
    if (wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
}

void WakeSignal::drain()
{
    quint64 count = 0;
    // The descriptor is non-blocking, so draining with no wake pending returns at once.
    [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
}
