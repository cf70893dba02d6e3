/*
 * Builds each caption list by running index 0 up to the matching MenuValues count through a small
 * function that turns the index into a value and the value into text. Since count and values both
 * come from MenuValues, a caption's position in its list is the index to look its value up with.
 */
#include "ui/valuemenus.h"

#include "core/menuvalues.h"

namespace ValueMenus {

namespace {

template <typename Caption>
QStringList captions(int count, Caption caption)
{
    QStringList list;
    for (int index = 0; index < count; ++index)
        list << caption(index);
    return list;
}

} // namespace

QStringList commNoCaptions()
{
    return captions(MenuValues::CommNoCount,
                    [](int i) { return QStringLiteral("Comm %1").arg(MenuValues::portForIndex(i)); });
}

QStringList baudrateCaptions()
{
    return captions(MenuValues::BaudrateCount, [](int i) { return QString::number(MenuValues::baudrateForIndex(i)); });
}

QStringList bitlengthCaptions()
{
    return captions(MenuValues::BitlengthCount,
                    [](int i) { return QStringLiteral("%1 bits").arg(MenuValues::bitlengthForIndex(i)); });
}

QStringList parityCaptions()
{
    // The lookup goes from index to parity code to name, so this order is independent of the
    // menu's. parityForIndex must yield 0, 1 or 2, as nothing checks the bound here.
    static const char *const names[] = {"None", "Odd", "Even"}; // by parity code
    return captions(MenuValues::ParityCount,
                    [](int i) { return QString::fromLatin1(names[MenuValues::parityForIndex(i)]); });
}

QStringList stopbitCaptions()
{
    return captions(MenuValues::StopbitCount, [](int i) {
        const int bits = MenuValues::stopbitForIndex(i);
        return bits == 1 ? QStringLiteral("1 bit") : QStringLiteral("%1 bits").arg(bits);
    });
}

QStringList bccLengthCaptions()
{
    return captions(MenuValues::BCClengthCount, [](int i) {
        return MenuValues::bccModeForIndex(i) == 1 ? QStringLiteral("1 byte") : QStringLiteral("2 byte + CR");
    });
}

} // namespace ValueMenus
