#pragma once
#include <QStringList>

namespace tarex {

// The drives of this machine as the windows that pick one list them: mounted volumes by their root
// folders, the system's own (/proc, /sys, /dev, /run) left out.
namespace Volumes {
// The volumes this user may read from, or with `writable` write on.
QStringList mounted(bool writable);
// Why `file` could not be written, for a message: "<file> cannot be written: the disk <root> (<device>)
// is full (<n> bytes free)." when the system said so or its disk has less room left than the
// `attempted` bytes the write asked for, else "<file> cannot be written: <why>".
QString writeFailure(const QString& file, const QString& why, qint64 attempted = 1);
} // namespace Volumes

} // namespace tarex
