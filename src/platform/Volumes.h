#pragma once
#include <QStringList>

namespace tarex {

// The drives of this machine as the windows that pick one list them: mounted volumes by their root
// folders, the system's own (/proc, /sys, /dev, /run) left out.
namespace Volumes {
// The volumes this user may read from, or with `writable` write on.
QStringList mounted(bool writable);
} // namespace Volumes

} // namespace tarex
