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

// Makes a folder refuse new files for the life of the object: by its permissions, and where they do
// not stop this user (root), by the file system's immutable flag. held() says whether it refuses.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path);
    ~UnwritableFolder() { release(); }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool held() const;
    void release();

private:
    QString m_path;
    bool m_immutable = false;
};

} // namespace tarex::test
