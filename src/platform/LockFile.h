#pragma once
#include <QString>
#include <memory>

namespace tarex {

// The one lock file of the program: every lock that a file of this workstation holds (the making of a
// catalog, a job on an embedded catalog) is one of these. The owner ("<process>\n<program>\n<host>\n")
// is written into a file of a name of its own before that file is put in place, so the lock file
// always names its owner; the system holds the lock (flock) for as long as the owner's process lives.
// Whether a lock is held is asked of the system, never read from the file: a lock file that no live
// process holds (its program killed, an empty or garbled one, one naming a process that has ended) is
// taken over. The file goes when the lock is let go.
class LockFile {
public:
    explicit LockFile(QString path);
    ~LockFile(); // lets it go
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes it without waiting: true when taken; false while a live process holds it, `holder` then
    // saying so, naming the file and, as far as the file tells, its owner ("another program on this
    // workstation (tarex, process 812; its lock file /data/x.lock)"). DbError naming the file when it
    // cannot be written, or when a folder (or anything but a file) stands in its place.
    bool take(QString* holder);
    // Whether this one still holds it: the file in place is the one it locked (nobody removed it).
    bool held() const;
    // DbError with DbError::kLockLost, saying so, unless held().
    void keep() const;
    QString path() const { return m_path; }

private:
    struct Held;
    QString m_path;
    std::unique_ptr<Held> m_held;
};

} // namespace tarex
