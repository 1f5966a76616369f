/*
 * Reads and writes whole files for tests, and can make a folder refuse new files. The
 * UnwritableFolder constructor takes away the write permission, tries held(), and sets the
 * immutable flag only if a probe file could still be made. release(), also run by the destructor,
 * undoes both.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace tarex::test {

QString writeBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray allByteValues()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    // 516 bytes in all: 256, then the 4 line-end bytes, then 256 again.
    return b + QByteArray("\r\n\n\r") + b;
}

UnwritableFolder::UnwritableFolder(const QString& path) : m_path(path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!held())
        m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
}

bool UnwritableFolder::held() const
{
    QFile probe(QDir(m_path).filePath(QStringLiteral(".probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return true;
    probe.close();
    probe.remove();
    return false;
}

void UnwritableFolder::release()
{
    // The flag goes first, since an immutable folder's permissions cannot be changed, even by
    // root.
    if (m_immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    m_immutable = false;
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace tarex::test
