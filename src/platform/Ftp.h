#pragma once
#include <QString>
#include <QStringList>

class QFile;

#include <functional>
#include <memory>

namespace tarex {

// The FTP account head office and sites share. It is a setting of the owner-only settings file; the
// password is never put in a URL, a log or a message.
struct FtpAccount {
    QString host;
    int port = 21;
    QString user;
    QString password;
    static FtpAccount load();      // from the settings file
    // Into the settings file (DbError when it cannot be written). An account without a server name
    // is no account: its server, port, user and password are taken out of the file.
    void save() const;
};

// The outcome of one FTP command: success, or the failure with its cause in the program's words (the
// server not reached or silent, the login refused, the file not on the server, the transfer broken
// off, a size told that the file did not keep); the library's text and the server's own line go to
// the program's log, which the reason names. Callers show a failure as message(<call>): "<call> Err:
// <reason>", or only "Please enter a server name!" when no host is set (a job then stops without
// talking to any server).
struct FtpResult {
    bool ok = true;
    QString reason;
    bool noServer = false;
    bool notFound = false;  // the server has no file of the name
    bool cancelled = false; // stopped at the caller's word
    explicit operator bool() const { return ok; }
    QString message(const QString& call) const { return noServer ? reason : call + QStringLiteral(" Err: ") + reason; }
    static FtpResult failure(const QString& reason) { return {false, reason, false}; }
};

// How long a command waits: for the connection and the login, and for a reply or transfer that
// moves nothing (the message then says which and how long; while logging in, a reply waits the
// shorter of the two).
// Every command has besides a deadline of its own, from the bytes it may move: `deadlineBaseSeconds`
// and one second more for each `floorBytesPerSecond` bytes, so that a server that trickles (sends or
// takes a byte now and then, never nothing for long) cannot hold it longer than that. A download
// counts the bound of its file, a listing the bound of a listing (Ftp::kListBytes), an upload the
// size of its file (the whole put: clearing up, upload and rename), any other command nothing.
struct FtpTimeouts {
    int connectSeconds = 20;
    int stalledSeconds = 30;
    int deadlineBaseSeconds = 60;
    qint64 floorBytesPerSecond = 32 << 10;
    // The seconds a command that may move at most `bound` bytes is given.
    qint64 deadlineSeconds(qint64 bound) const
    {
        return deadlineBaseSeconds + (floorBytesPerSecond > 0 ? (bound + floorBytesPerSecond - 1) / floorBytesPerSecond : 0);
    }
};

// How far a command is, for a progress box: what is under way (the file's name for a download or an
// upload, "Listing of <folder>", or the command, as "Changing to the folder VerUpd"), the bytes moved
// of its bound (0 of 0 for a command that moves none), the rate so far, and the seconds it is given.
struct FtpProgress {
    QString file;
    qint64 done = 0;
    qint64 bound = 0;
    qint64 bytesPerSecond = 0;
    qint64 deadlineSeconds = 0;
};
// Told a few times a second while any command runs, on the thread that runs it; false stops the
// command within a second (nothing of a download is kept, nothing of an upload is put under its name).
using FtpProgressHook = std::function<bool(const FtpProgress&)>;

class Ftp;
// Runs a command of a connection (or several, in `command`), as a window does: off its thread, the
// progress in its box and Cancel wired to the connection's hook.
using FtpRunner = std::function<FtpResult(Ftp& ftp, const std::function<FtpResult()>& command)>;

// A connection to the account that keeps its current folder (the top folder, "VerUpd" or
// "ExtScheme") between commands, like a session of the old transfer control. Transfers are passive
// and binary throughout. Remote names are plain file names in the current folder; a name with a
// folder part is refused. The connection closes when the object goes.
class Ftp {
public:
    explicit Ftp(const FtpAccount& account);
    ~Ftp();
    Ftp(const Ftp&) = delete;
    Ftp& operator=(const Ftp&) = delete;

    // Logs in; the other commands log in themselves when needed.
    FtpResult open();
    void close();

    // "" or "/" is the top folder, ".." the folder above; any other name is a folder below the
    // current one. The folder must exist.
    FtpResult cd(const QString& folder);
    QString currentFolder() const; // "" at the top, else "VerUpd" or "A/B"

    // The names of the current folder, but for the working files of puts (an upload under way or
    // cut off, an earlier file set aside): a download never takes one for a published file. A listing
    // longer than `maxBytes` is not held: it stops at the bound, the failure naming the folder and
    // the bound. It ends too at its deadline and at the progress hook's word.
    static constexpr qint64 kListBytes = qint64(1) << 20; // some 40,000 names
    FtpResult list(QStringList* names, qint64 maxBytes = kListBytes);
    // The local file is written whole or not at all. A file longer than `maxBytes` is not held: one
    // whose size the server tells (SIZE) over the bound is refused before it is asked for, one told
    // over it as the transfer opens before its first byte is taken, any other stops at the bound;
    // nothing of it is kept, and the failure names the file and the bound. A file that brings more or
    // less than a size the server told (SIZE, or the "(N bytes)" of the line that opens the transfer)
    // is refused as well, saying so.
    // The download also ends at its deadline (FtpTimeouts::deadlineSeconds of `maxBytes`) and at the
    // word of the progress hook, each with nothing kept and its reason.
    FtpResult get(const QString& remote, const QString& localPath, qint64 maxBytes);
    // The hook every later command of this connection reports to (none: no report, no stop).
    void setProgress(FtpProgressHook hook);
    // From any thread, once the hook says to stop: cuts off the connections of the command under way
    // at once (a wait for the server's reply ends with it), so that the command ends now rather
    // than at the hook's next call.
    void interrupt();
    // Writes the file under a temporary name and renames it over `remote`: a failed upload leaves the
    // old remote file as it was. Where the server will not rename onto an existing name, the old file
    // is renamed aside first and deleted only once the new one has its name (renamed back when the
    // new one cannot take it). What an earlier put of the name left behind when its server went away
    // (its temporary file, the old file aside) is cleared first. A server that cannot be reached, lets
    // no one in, falls silent or drops the connection ends the put at that command, with its reason:
    // the put waits out one bound, not one for each step. The whole put has the deadline of its
    // file's size; at that deadline, or at the progress hook's word, it stops, puts nothing under the
    // name and deletes its temporary file (what a server that does not answer at once keeps, the
    // next put of the name clears).
    FtpResult put(const QString& localPath, const QString& remote);
    FtpResult remove(const QString& remote);
    FtpResult makeFolder(const QString& name);

    // The timeouts of every connection (tests shorten them).
    static FtpTimeouts timeouts();
    static void setTimeouts(const FtpTimeouts& t);

private:
    FtpResult listAll(QStringList* names, qint64 maxBytes);
    // Fails only when the server is gone (the put then stops with that reason).
    FtpResult clearLeftovers(const QString& remote);
    FtpResult putSteps(QFile& in, const QString& remote);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tarex
