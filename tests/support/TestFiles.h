#pragma once
#include <QByteArray>
#include <QString>

namespace tarex::test {

// Writes the bytes into the file (its folder created); stops the test program when it cannot.
// Returns the path.
QString writeBytes(const QString& path, const QByteArray& data);
// The bytes of a file, or "<missing>" when it cannot be read.
QByteArray readBytes(const QString& path);
// Every byte value 0 to 255, then line ends a text transfer would change, then all of them again.
QByteArray allByteValues();

} // namespace tarex::test
