#pragma once

// Where a host's block leaves a recording, to the byte: the two blocks under
// one another and the first byte that differs, with the part of the frame it
// is in (the start, the command text, a field or a Write's track, the end,
// the block check).

#include "core/protocolsettings.h"

#include <QByteArray>
#include <QStringList>

// "host sent:  02 43 57 43 ...", "recording:  02 43 57 43 ...", and
// "first difference at byte 9 (track 2, its byte 3): 37 where the recording has 35".
QStringList divergenceDetail(const QByteArray &sent, const QByteArray &recorded, const FramingSettings &framing);
