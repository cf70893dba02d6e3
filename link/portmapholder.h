#pragma once

// Whoever holds the map of the Comm entries to devices for the next open: the
// serial control. The device chooser changes it through this.

#include "link/portmap.h"

class PortMapHolder {
public:
    virtual ~PortMapHolder() = default;
    virtual PortMap portMap() const = 0;
    virtual void setPortMap(const PortMap &portMap) = 0;
};
