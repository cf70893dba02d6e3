/*
 * Builds a fixed FTDI adapter entry in which only kernel name and serial number vary.
 */
#include "tests/support/fakeportlister.h"

SerialPortEntry UsbAdapter(const QString &kernelName, const QString &serialNumber)
{
    SerialPortEntry entry;
    entry.systemLocation = QStringLiteral("/dev/") + kernelName;
    // Depends on the serial alone, so an adapter moving from ttyUSB0 to ttyUSB1 keeps this name.
    entry.stableName = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_%1-if00-port0").arg(serialNumber);
    entry.description = QStringLiteral("FT232R USB UART");
    entry.manufacturer = QStringLiteral("FTDI");
    entry.serialNumber = serialNumber;
    entry.hasIds = true;
    entry.vendorId = 0x0403;
    entry.productId = 0x6001;
    return entry;
}
