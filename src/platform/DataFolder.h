#pragma once
#include <QString>
#include <QStringList>

namespace tarex {

// The data folder holds what a Windows install keeps beside the program: the registry DRVIN.db,
// Data/ (embedded catalogs), VerUpd/, Backup/, TRXBackup/, the PDF folders and the settings file.
// TAREX_HOME names it; otherwise the platform's application data location.
//
// Everything in it is its owner's alone: the first time a process reaches a data folder, the folder
// and every folder and file already in it (an earlier build's catalogs, backups, PDFs and exports)
// are narrowed to owner-only (folders 0700, files 0600), and the process creates its files and
// folders owner-only from then on (umask 077), SQLite's -wal and -shm files and the backups of the
// programs it starts included.
namespace DataFolder {
QString root();                               // created when missing, owner-only
QString path(const QString& relative);        // root()/relative (no folder is created)
QString folder(const QString& relative);      // root()/relative, created when missing
QString registryFile();                       // root()/DRVIN.db
QString catalogFile(const QString& catalog);  // root()/Data/<catalog>.db
// Makes a file of secrets (the registry with its users and password hashes, the settings) readable
// and writable by its owner only: a missing file is created empty with that mode, so it is never
// open to others even for a moment (DbError when it cannot be created); an existing one is narrowed
// to it where this user may change its mode.
void ownerOnlyFile(const QString& file);
// The files of secrets (the registry, the settings file) that this process found open to other
// users and narrowed, each handed out once: the start-up names them, as they may have exposed what
// they keep.
QStringList takeExposedSecrets();
} // namespace DataFolder

} // namespace tarex
