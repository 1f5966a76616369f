#include "platform/Ftp.h"
#include "platform/DbError.h"
#include "platform/ProgramLog.h"
#include "platform/Settings.h"
#include "platform/TransferNames.h"
#include "platform/Volumes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <QMutex>
#include <QSet>

#include <curl/curl.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tarex {

namespace {
const QString kHost = QStringLiteral("ftp/host");
const QString kPort = QStringLiteral("ftp/port");
const QString kUser = QStringLiteral("ftp/user");
const QString kPassword = QStringLiteral("ftp/password");

struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct SList {
    curl_slist* list = nullptr;
    void add(const QString& s) { list = curl_slist_append(list, s.toUtf8().constData()); }
    ~SList() { curl_slist_free_all(list); }
};

// A listing into memory, stopped (the library told 0 bytes taken) once it would pass its bound.
struct BoundedText {
    QByteArray text;
    qint64 bound;
    bool over = false;
};

size_t toBuffer(char* data, size_t size, size_t n, void* user)
{
    auto* out = static_cast<BoundedText*>(user);
    const qint64 len = qint64(size * n);
    if (out->text.size() + len > out->bound) {
        out->over = true;
        return 0;
    }
    out->text.append(data, qsizetype(len));
    return size * n;
}

// A download into its file, stopped (the library told 0 bytes taken) once it would pass its bound,
// or the smallest size the server told for it (its reply to SIZE, the line that opened the transfer).
// A size told over the bound stops it before its first byte is taken.
struct BoundedFile {
    QSaveFile* file;
    qint64 bound;
    const qint64* sizes[2] = {}; // the sizes the server told (-1: none)
    qint64 written = 0;
    bool over = false;
    bool failed = false; // the file would not take what came
    QString error;
    qint64 lastLength = 0;
    bool overAnnounced = false; // more came than a size told
    // The smallest and the largest size told (-1: none).
    qint64 told(bool largest) const
    {
        qint64 out = -1;
        for (const qint64* t : sizes)
            if (t && *t >= 0 && (out < 0 || (largest ? *t > out : *t < out)))
                out = *t;
        return out;
    }
};

size_t toFile(char* data, size_t size, size_t n, void* user)
{
    auto* out = static_cast<BoundedFile*>(user);
    const qint64 len = qint64(size * n);
    if (out->written + len > out->bound || out->told(true) > out->bound) {
        out->over = true;
        return 0;
    }
    if (const qint64 told = out->told(false); told >= 0 && out->written + len > told) {
        out->overAnnounced = true;
        return 0;
    }
    if (out->file->write(data, len) != len) {
        out->failed = true;
        out->error = out->file->errorString();
        out->lastLength = len;
        return 0;
    }
    out->written += len;
    return size_t(len);
}

// The watch over one command of the account (a put with all its steps is one): what it is, its
// deadline, the caller's word to stop, and its progress told a few times a second.
struct Watch {
    enum Kind { Command, Download, Listing, Upload } kind = Command;
    QString subject; // the file, or the folder listed
    QString phrase;  // a command's own words: "the change to the folder VerUpd"
    FtpProgress shown;
    QElapsedTimer clock;
    qint64 lastTold = -1000;
    bool heedHook = true; // false while a put clears up after it was stopped
    bool late = false;
    bool stopped = false;
    bool ended() const { return late || stopped; }
};

QString capitalised(const QString& s) { return s.isEmpty() ? s : s.at(0).toUpper() + s.mid(1); }

// Why a watched command ended before its end: its deadline, or the word of its hook.
QString stopReason(const Watch& w)
{
    if (w.kind == Watch::Command)
        return w.stopped ? QStringLiteral("%1 was cancelled.").arg(capitalised(w.phrase))
                         : QStringLiteral("The server did not end %1 within %2 seconds.").arg(w.phrase).arg(w.shown.deadlineSeconds);
    if (w.stopped)
        return (w.kind == Watch::Download  ? QStringLiteral("The download of %1 was cancelled; nothing of it was kept.")
                : w.kind == Watch::Listing ? QStringLiteral("The listing of %1 was cancelled.")
                                           : QStringLiteral("The upload of %1 was cancelled; nothing of it was put under its name."))
            .arg(w.subject);
    // %1 the subject, %2 the seconds given, %3 the bytes moved, %4 the bound, %5 the rule.
    const QString late = w.kind == Watch::Download
        ? QStringLiteral("%1 did not come within %2 seconds (%3 bytes of it came), the time a file of at most %4 bytes is given %5; "
                         "nothing of it was kept.")
        : w.kind == Watch::Listing
        ? QStringLiteral("The listing of %1 did not come within %2 seconds (%3 bytes of it came), the time a listing of at most %4 "
                         "bytes is given %5.")
        : QStringLiteral("%1 did not go up within %2 seconds (%3 of its %4 bytes sent), the time a file of that size is given %5; "
                         "nothing of it was put under its name.");
    const FtpTimeouts t = Ftp::timeouts();
    return late.arg(w.subject, QString::number(w.shown.deadlineSeconds), QString::number(w.shown.done), QString::number(w.shown.bound),
                    QStringLiteral("(%1 seconds and one more for each %2 bytes)").arg(t.deadlineBaseSeconds).arg(t.floorBytesPerSecond));
}

// The command a watch is over, in words: "the download of D01.zip", "the change to the folder VerUpd".
QString doing(const Watch& w)
{
    switch (w.kind) {
    case Watch::Download:
        return QStringLiteral("the download of %1").arg(w.subject);
    case Watch::Listing:
        return QStringLiteral("the listing of %1").arg(w.subject);
    case Watch::Upload:
        return QStringLiteral("the upload of %1").arg(w.subject);
    case Watch::Command:
        break;
    }
    return w.phrase.isEmpty() ? QStringLiteral("the command") : w.phrase;
}

// What a server's refusal says by its code, in words ("" where the code says no more than that).
QString replyCause(const QString& line)
{
    switch (line.left(3).toInt()) {
    case 421:
        return QStringLiteral("it is closing the connection (it is shutting down, or has too many users)");
    case 425:
        return QStringLiteral("it could not open the connection the data goes through");
    case 426:
        return QStringLiteral("it broke the transfer off before its end");
    case 450:
    case 550:
        return QStringLiteral("the file or folder is not there, or this account may not use it");
    case 451:
        return QStringLiteral("it met a fault of its own");
    case 452:
    case 552:
        return QStringLiteral("it has no room left for it");
    case 530:
    case 532:
        return QStringLiteral("it does not let this account in");
    case 553:
        return QStringLiteral("it does not allow that name");
    case 500:
    case 501:
    case 502:
    case 504:
        return QStringLiteral("it does not take that command");
    default:
        return line.startsWith(QLatin1Char('4')) ? QStringLiteral("it could not do it for the moment (try again later)") : QString();
    }
}

size_t fromFile(char* data, size_t size, size_t n, void* user)
{
    const qint64 got = static_cast<QFile*>(user)->read(data, qint64(size * n));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// Names sent inside FTP commands: a line break would end the command and start another.
bool safeInCommand(const QString& s)
{
    for (const QChar c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return false;
    return true;
}
} // namespace

FtpAccount FtpAccount::load()
{
    FtpAccount a;
    a.host = Settings::value(kHost).trimmed();
    bool ok = false;
    const int port = Settings::value(kPort).toInt(&ok);
    a.port = ok && port > 0 && port < 65536 ? port : 21;
    a.user = Settings::value(kUser);
    a.password = Settings::value(kPassword);
    return a;
}

void FtpAccount::save() const
{
    if (host.trimmed().isEmpty()) {
        // No account: its user name and password do not stay behind in the settings file.
        Settings::remove({kHost, kPort, kUser, kPassword});
        return;
    }
    Settings::setValue(kHost, host.trimmed());
    Settings::setValue(kPort, QString::number(port));
    Settings::setValue(kUser, user);
    Settings::setValue(kPassword, password);
}

struct Ftp::Impl {
    FtpAccount account;
    CURL* curl = nullptr;
    QStringList folder;   // current folder below the top
    QString entryPath;    // the top folder as the server names it (for commands with full paths)
    QString lastResponse; // the server's last reply line
    QString lastVerb;     // the name of the last command sent ("RETR"; never what follows it)
    bool renamePending = false; // the server took a RNFR (replied 350) during the last command
    bool loggedIn = false;      // the last command ran on a logged-in connection (new or kept)
    bool gone = false;          // the last command failed for want of a server: not reached, no login, silent or cut off
    // The sizes a download's file has by the server's word (-1: none told): its reply to SIZE, and
    // the "(N bytes)" of the line that opens the transfer (150 or 125). Set and cleared by get().
    bool askingSize = false;  // a download asked its file's size and waits for the reply
    bool retrieving = false;  // a download's RETR is under way
    qint64 toldSize = -1;
    qint64 openingSize = -1;
    QString sizeLine;         // the server's line that told a size last
    CURLcode lastCode = CURLE_OK; // the library's outcome of the last command
    FtpProgressHook progress;     // told of each command's progress
    CURLM* multi = nullptr;       // runs the handle, so that every command is watched between short waits
    Watch* watch = nullptr;       // the public command under way
    Watch* running = nullptr;     // the watch of the command on the handle now
    QMutex socketsLock;           // the sockets open now, for interrupt() from another thread
    QSet<curl_socket_t> sockets;
    char errorText[CURL_ERROR_SIZE] = {};

    // The watch of a public command for as long as it runs: the commands it sends on the way share it,
    // so that a put and all its steps have one deadline. `own` gives a step a watch of its own (the
    // clearing up of a put that was stopped), given `seconds` and deaf to the hook.
    struct Scope {
        Impl* d;
        Watch w;
        Watch* outer;
        bool mine;
        Scope(Impl* impl, Watch::Kind kind, const QString& subject, const QString& phrase, qint64 bound, bool own = false,
              qint64 seconds = 0)
            : d(impl), outer(impl->watch), mine(own || !impl->watch)
        {
            if (!mine)
                return;
            w.kind = kind;
            w.subject = subject;
            w.phrase = phrase;
            w.shown.file = kind == Watch::Listing ? QStringLiteral("Listing of ") + subject
                : kind == Watch::Command          ? capitalised(phrase)
                                                  : subject;
            w.shown.bound = bound;
            w.shown.deadlineSeconds = own ? seconds : Ftp::timeouts().deadlineSeconds(bound);
            w.heedHook = !own;
            w.clock.start();
            d->watch = &w;
        }
        ~Scope()
        {
            if (mine)
                d->watch = outer;
        }
        Watch& watch() const { return *d->watch; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Whether the command may go on: false once its deadline has passed or the hook said to stop.
    bool keepGoing(Watch& w)
    {
        curl_off_t moved = 0;
        curl_easy_getinfo(curl, w.kind == Watch::Upload ? CURLINFO_SIZE_UPLOAD_T : CURLINFO_SIZE_DOWNLOAD_T, &moved);
        const qint64 ms = w.clock.elapsed();
        if (w.kind != Watch::Command)
            w.shown.done = qint64(moved);
        if (ms > w.shown.deadlineSeconds * 1000) {
            w.late = true;
            return false;
        }
        if (w.heedHook && progress && ms - w.lastTold >= 100) {
            w.lastTold = ms;
            w.shown.bytesPerSecond = ms > 0 ? w.shown.done * 1000 / ms : 0;
            if (!progress(w.shown)) {
                w.stopped = true;
                return false;
            }
        }
        return true;
    }

    // Told by the library at least once a second, also while it waits for a reply in one go.
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<Impl*>(user);
        return self->running && !self->keepGoing(*self->running) ? 1 : 0;
    }

    static curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* a)
    {
        auto* self = static_cast<Impl*>(user);
        const curl_socket_t fd = ::socket(a->family, a->socktype, a->protocol);
        if (fd != CURL_SOCKET_BAD) {
            QMutexLocker lock(&self->socketsLock);
            self->sockets.insert(fd);
        }
        return fd;
    }

    static int onCloseSocket(void* user, curl_socket_t fd)
    {
        auto* self = static_cast<Impl*>(user);
        QMutexLocker lock(&self->socketsLock);
        self->sockets.remove(fd);
#ifdef Q_OS_WIN
        return ::closesocket(fd);
#else
        return ::close(fd);
#endif
    }

    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
    {
        // Only the server's replies are kept: what we send holds the password. A command sent
        // clears the reply before it, so that the reply kept is always the one to the last command
        // (none while the server has not answered it), never an earlier refusal the library went past.
        if (type == CURLINFO_HEADER_OUT) {
            auto* self = static_cast<Impl*>(user);
            self->lastResponse.clear();
            self->lastVerb = QString::fromLatin1(data, qsizetype(std::min<size_t>(size, 5))).section(QLatin1Char(' '), 0, 0).trimmed().toUpper();
            return 0;
        }

        if (type == CURLINFO_HEADER_IN) {
            const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
            auto* self = static_cast<Impl*>(user);
            if (!line.isEmpty())
                self->lastResponse = line;
            if (line.startsWith(QStringLiteral("350")))
                self->renamePending = true;
            // The size a download's file has by the server's word: its reply to SIZE, or the line that
            // opens the transfer ("150 Opening BINARY mode data connection for D01.zip (5000 bytes)").
            // What is no size (text, a negative, past 64 bits) tells none.
            if (self->askingSize && line.startsWith(QStringLiteral("213 "))) {
                bool ok = false;
                const qint64 n = line.mid(4).trimmed().toLongLong(&ok);
                self->toldSize = ok && n >= 0 ? n : -1;
                self->askingSize = false;
                if (self->toldSize >= 0)
                    self->sizeLine = line;
            }
            if (self->retrieving && (line.startsWith(QStringLiteral("150 ")) || line.startsWith(QStringLiteral("125 ")))) {
                static const QRegularExpression bytes(QStringLiteral("\\((\\d+) bytes\\)"), QRegularExpression::CaseInsensitiveOption);
                bool ok = false;
                const qint64 n = bytes.match(line).captured(1).toLongLong(&ok);
                if (ok) {
                    self->openingSize = n;
                    self->sizeLine = line;
                }
            }
        }
        return 0;
    }

    // Called once the connection is logged in (made now or kept from an earlier command), before
    // the command itself is sent.
    static int onLoggedIn(void* user, char*, char*, int, int)
    {
        static_cast<Impl*>(user)->loggedIn = true;
        return CURL_PREREQFUNC_OK;
    }

    QString urlOf(const QStringList& parts, bool asFolder) const
    {
        QString path;
        for (const QString& p : parts)
            path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(p));
        if (asFolder)
            path += QLatin1Char('/');
        QString host = account.host;
        if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        return QStringLiteral("ftp://%1:%2%3").arg(host).arg(account.port).arg(path.isEmpty() ? QStringLiteral("/") : path);
    }

    // The server's full path of a name in the current folder.
    QString fullPath(const QString& name) const
    {
        QString base = entryPath.isEmpty() ? QStringLiteral("/") : entryPath;
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        QStringList parts = folder;
        if (!name.isEmpty())
            parts << name;
        return base + parts.join(QLatin1Char('/'));
    }

    // A fresh set of options on the one handle (its connection is kept between commands).
    void reset(const QString& url)
    {
        curl_easy_reset(curl);
        const QByteArray u = url.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, u.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(curl, CURLOPT_USERNAME, account.user.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, account.password.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(curl, CURLOPT_FTPPORT, nullptr); // passive
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L); // binary
        // A server that cannot be reached or stops answering ends the command within tens of
        // seconds, not minutes: the connection, each reply and a transfer that moves nothing.
        const FtpTimeouts t = Ftp::timeouts();
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(t.connectSeconds));
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(t.stalledSeconds));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(t.stalledSeconds));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Impl::onDebug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Impl::onLoggedIn);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // feeds onDebug; nothing is printed
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &Impl::onOpenSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &Impl::onCloseSocket);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
        errorText[0] = 0;
        lastResponse.clear();
        lastVerb.clear();
        renamePending = false;
        loggedIn = false;
        gone = false;
        retrieving = false;
    }

    // Runs the command set up on the handle, looking at its watch ten times a second (once a second
    // while the library waits for a reply in one go, which besides ends at the deadline itself): at
    // its deadline or the hook's word the command is cut off there (its connection closed).
    FtpResult perform()
    {
        Watch own;
        if (!watch) {
            own.shown.deadlineSeconds = Ftp::timeouts().deadlineBaseSeconds;
            own.clock.start();
        }
        Watch& w = watch ? *watch : own;
        const qint64 left = w.shown.deadlineSeconds * 1000 - w.clock.elapsed();
        if (left <= 0)
            w.late = true;
        if (w.ended()) { // an earlier step of this command ended it
            gone = true;
            return FtpResult::failure(stopReason(w));
        }
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(left));
        running = &w;
        if (!multi)
            multi = curl_multi_init();
        curl_multi_add_handle(multi, curl);
        CURLcode rc = CURLE_OK;
        bool cut = false;
        for (int running = 1;;) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
            if (!running) {
                int left = 0;
                while (CURLMsg* m = curl_multi_info_read(multi, &left))
                    if (m->msg == CURLMSG_DONE && m->easy_handle == curl)
                        rc = m->data.result;
                break;
            }
            if (!keepGoing(w)) {
                cut = true;
                break;
            }
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        curl_multi_remove_handle(multi, curl);
        running = nullptr;
        if (!cut && rc != CURLE_OK) {
            if (w.ended()) // the library's call of onProgress cut it
                cut = true;
            else if (rc == CURLE_OPERATION_TIMEDOUT && w.clock.elapsed() + 200 >= w.shown.deadlineSeconds * 1000)
                cut = w.late = true;
            else if (w.heedHook && progress && !progress(w.shown)) // cut off by interrupt() at the caller's word
                cut = w.stopped = true;
        }
        if (cut) {
            lastCode = CURLE_ABORTED_BY_CALLBACK;
            gone = true; // cut off in the middle: nothing more of this command goes to the server
            FtpResult out = FtpResult::failure(stopReason(w));
            out.cancelled = w.stopped;
            return out;
        }
        lastCode = rc;
        if (entryPath.isEmpty()) {
            char* entry = nullptr;
            if (curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry)
                entryPath = QString::fromUtf8(entry);
        }
        if (rc == CURLE_OK)
            return {};
        // Without a server that answers, the next command would only wait out another bound.
        gone = !loggedIn || rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR
            || rc == CURLE_GOT_NOTHING || rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST;
        // The user reads the cause in the program's words; the library's text and the server's own
        // line go to the log.
        const QString what = doing(w);
        ProgramLog::write(QStringLiteral("FTP: %1 on %2, port %3, failed: %4 [library code %5]; the server's last reply: %6")
                              .arg(what, account.host, QString::number(account.port),
                                   errorText[0] ? QString::fromUtf8(errorText).trimmed() : QString::fromUtf8(curl_easy_strerror(rc)),
                                   QString::number(int(rc)), lastResponse.isEmpty() ? QStringLiteral("none") : lastResponse));
        const QString reason = plainFailure(rc, w) + QLatin1Char(' ') + ProgramLog::seeLog();
        FtpResult out = FtpResult::failure(reason);
        out.notFound = rc == CURLE_REMOTE_FILE_NOT_FOUND;
        return out;
    }

    // Why a command failed, in the program's words, from the library's outcome and the server's last
    // reply (which tells why only when it refused: 4xx, 5xx; a positive one, "125 Data connection
    // already open", is where the command stood, not what went wrong).
    QString plainFailure(CURLcode rc, const Watch& w)
    {
        QString what = doing(w);
        if (w.kind == Watch::Upload && (lastVerb == QStringLiteral("RNFR") || lastVerb == QStringLiteral("RNTO")))
            what = QStringLiteral("the renaming of the upload to %1").arg(w.subject);
        const bool refused = !lastResponse.isEmpty() && (lastResponse.at(0) == QLatin1Char('4') || lastResponse.at(0) == QLatin1Char('5'));
        const QString kept = w.kind == Watch::Download ? QStringLiteral("; nothing of it was kept")
            : w.kind == Watch::Upload                  ? QStringLiteral("; nothing of it was put under its name")
                                                       : QString();
        const FtpTimeouts t = Ftp::timeouts();
        switch (rc) {
        case CURLE_OPERATION_TIMEDOUT: {
            // The bound that ran out: the connection's until the server has let us in (the library
            // waits for each reply then too, so the shorter of the two), a reply's after.
            curl_off_t connected = 0;
            curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
            if (connected > 0 || loggedIn)
                return QStringLiteral("The server stopped answering: nothing came for %1 seconds (%2).")
                    .arg(loggedIn ? t.stalledSeconds : std::min(t.connectSeconds, t.stalledSeconds))
                    .arg(loggedIn ? QStringLiteral("during ") + what : QStringLiteral("while logging in"));
            return QStringLiteral("The server %1 could not be reached within %2 seconds: nothing took the connection.")
                .arg(account.host)
                .arg(t.connectSeconds);
        }
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("The server %1 could not be found: the network does not know its name.").arg(account.host);
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("The server %1 could not be reached on port %2: nothing there took the connection (the server is "
                                  "stopped, or its name, its port or the network is wrong).")
                .arg(account.host)
                .arg(account.port);
        case CURLE_LOGIN_DENIED:
            return QStringLiteral("The server %1 did not let the user %2 in: the user name or the password is wrong, or the "
                                  "account is closed.")
                .arg(account.host, account.user);
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return w.kind == Watch::Download ? QStringLiteral("%1 is not on the server.").arg(w.subject)
                                             : QStringLiteral("The server refused %1: the file is not there.").arg(what);
        case CURLE_REMOTE_ACCESS_DENIED:
            return QStringLiteral("The server refused %1: the folder is not there, or this account may not enter it.").arg(what);
        case CURLE_PARTIAL_FILE:
            return QStringLiteral("%1 was broken off by the server before its end%2.").arg(capitalised(what), kept);
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return QStringLiteral("The connection to the server broke off during %1%2.").arg(what, kept);
        case CURLE_GOT_NOTHING:
            return QStringLiteral("The server closed the connection without an answer during %1%2.").arg(what, kept);
        case CURLE_READ_ERROR:
            return QStringLiteral("%1 could not be read for its upload; nothing of it was put under its name.").arg(w.subject);
        default:
            break;
        }
        if (refused) {
            const QString cause = replyCause(lastResponse);
            return cause.isEmpty() ? QStringLiteral("The server refused %1%2.").arg(what, kept)
                                   : QStringLiteral("The server refused %1: %2%3.").arg(what, cause, kept);
        }
        if (rc == CURLE_WEIRD_SERVER_REPLY || rc == CURLE_FTP_WEIRD_PASV_REPLY || rc == CURLE_FTP_WEIRD_227_FORMAT
            || rc == CURLE_FTP_CANT_GET_HOST)
            return QStringLiteral("The server's answer during %1 could not be understood: it is no FTP server this program can "
                                  "use%2.")
                .arg(what, kept);
        return QStringLiteral("%1 failed (fault %2 of the transfer)%3.").arg(capitalised(what)).arg(int(rc)).arg(kept);
    }

    FtpResult checkAccount() const
    {
        if (account.host.trimmed().isEmpty())
            return {false, QStringLiteral("Please enter a server name!"), true};
        if (!safeInCommand(account.host) || account.host.contains(QLatin1Char('/')) || account.host.contains(QLatin1Char('@')))
            return FtpResult::failure(QStringLiteral("The server name \"%1\" is not valid.").arg(account.host));
        return {};
    }

    // Commands on full paths, sent in order with no transfer; the first refused one ends the call.
    FtpResult commands(const QStringList& lines)
    {
        if (FtpResult r = checkAccount(); !r)
            return r;
        if (entryPath.isEmpty()) // the full paths need the top folder's name
            if (FtpResult r = login(); !r)
                return r;
        reset(urlOf({}, true));
        SList quote;
        for (const QString& l : lines)
            quote.add(l);
        curl_easy_setopt(curl, CURLOPT_QUOTE, quote.list);
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        return perform();
    }

    // The size the server tells for a file of the current folder, into toldSize (-1: none told; a
    // refusal is no failure, many servers refuse SIZE).
    FtpResult askSize(const QString& name)
    {
        if (entryPath.isEmpty()) // the full path needs the top folder's name
            if (FtpResult r = login(); !r)
                return r;
        askingSize = true;
        // In binary mode: many servers refuse SIZE in ASCII mode, the mode of a new connection.
        const FtpResult r = commands({QStringLiteral("*TYPE I"), QStringLiteral("*SIZE ") + fullPath(name)});
        askingSize = false;
        return r;
    }

    FtpResult login()
    {
        if (FtpResult r = checkAccount(); !r)
            return r;
        reset(urlOf({}, true));
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        return perform();
    }
};

namespace {
FtpTimeouts& timeoutsInForce()
{
    static FtpTimeouts t;
    return t;
}

// What a put stopped half-way is given to clear up after itself.
constexpr int kClearUpSeconds = 1;

FtpResult refusedName(const QString& name)
{
    return FtpResult::failure(QStringLiteral("\"%1\" is not a plain file name.").arg(name));
}
} // namespace

FtpTimeouts Ftp::timeouts() { return timeoutsInForce(); }
void Ftp::setTimeouts(const FtpTimeouts& t) { timeoutsInForce() = t; }

Ftp::Ftp(const FtpAccount& account) : d(std::make_unique<Impl>())
{
    static CurlInit once;
    d->account = account;
    d->curl = curl_easy_init();
}

Ftp::~Ftp()
{
    if (d->curl)
        curl_easy_cleanup(d->curl);
    if (d->multi)
        curl_multi_cleanup(d->multi);
}

void Ftp::close()
{
    if (d->curl) {
        curl_easy_cleanup(d->curl);
        d->curl = curl_easy_init();
    }
    if (d->multi) { // with the connection it keeps
        curl_multi_cleanup(d->multi);
        d->multi = nullptr;
    }
    d->folder.clear();
    d->entryPath.clear();
}

void Ftp::interrupt()
{
    QMutexLocker lock(&d->socketsLock);
    for (const curl_socket_t fd : std::as_const(d->sockets))
#ifdef Q_OS_WIN
        ::shutdown(fd, SD_BOTH);
#else
        ::shutdown(fd, SHUT_RDWR);
#endif
}

FtpResult Ftp::open()
{
    Impl::Scope watch(d.get(), Watch::Command, {}, QStringLiteral("the login"), 0);
    return d->login();
}

QString Ftp::currentFolder() const { return d->folder.join(QLatin1Char('/')); }

FtpResult Ftp::cd(const QString& folder)
{
    QStringList target = d->folder;
    if (folder.isEmpty() || folder == QStringLiteral("/"))
        target.clear();
    else if (folder == QStringLiteral("..")) {
        if (!target.isEmpty())
            target.removeLast();
    } else if (TransferNames::isPlainFileName(folder))
        target << folder;
    else
        return refusedName(folder);
    if (FtpResult r = d->checkAccount(); !r)
        return r;
    Impl::Scope watch(d.get(), Watch::Command, {},
                      target.isEmpty() ? QStringLiteral("the change to the top folder")
                                       : QStringLiteral("the change to the folder %1").arg(target.join(QLatin1Char('/'))),
                      0);
    // The library changes folder itself (and remembers where it is): a folder that is missing fails.
    d->reset(d->urlOf(target, true));
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    const FtpResult r = d->perform();
    if (r)
        d->folder = target;
    return r;
}

namespace {
// The names a put uses beside its target: "~NAME.<8 hex digits>.part" for the upload under way, and
// "~NAME.old.part" for the earlier file while the new one takes its name on a server that will not
// rename onto an existing name. Every server lists them (many hide names that begin with a dot, and a
// put could then never find what an earlier one left), none of the names a download looks for
// (a site code, "VerP"/"VerD", a name ending in "txt") begins with "~", list() leaves them out, and
// put() publishes no name of that form.
const QString kWorkStart = QStringLiteral("~");
const QString kWorkEnd = QStringLiteral(".part");
QString tempName(const QString& remote, quint32 tag)
{
    return kWorkStart + remote + QStringLiteral(".%1").arg(tag, 8, 16, QLatin1Char('0')) + kWorkEnd;
}
QString asideName(const QString& remote) { return kWorkStart + remote + QStringLiteral(".old") + kWorkEnd; }
bool isWorkName(const QString& name) { return name.startsWith(kWorkStart) && name.endsWith(kWorkEnd); }
// A temporary upload of exactly that name (not of a longer name that begins alike).
bool isTempOf(const QString& name, const QString& remote)
{
    const QString head = kWorkStart + remote + QLatin1Char('.');
    if (name.size() != head.size() + 8 + kWorkEnd.size() || !name.startsWith(head) || !name.endsWith(kWorkEnd))
        return false;
    bool hex = false;
    name.mid(head.size(), 8).toUInt(&hex, 16);
    return hex;
}

// A refusal of RNTO because the target is there ("550 File exists", "553 ... already exists").
bool saysTargetExists(const QString& reply) { return reply.contains(QStringLiteral("exist"), Qt::CaseInsensitive); }
} // namespace

// Every name of the current folder as the server lists it, the working files of puts included.
FtpResult Ftp::listAll(QStringList* names, qint64 maxBytes)
{
    if (FtpResult r = d->checkAccount(); !r)
        return r;
    const QString folder = d->folder.isEmpty() ? QStringLiteral("the top folder") : d->folder.join(QLatin1Char('/'));
    Impl::Scope watch(d.get(), Watch::Listing, folder, {}, maxBytes);
    BoundedText listing{{}, maxBytes};
    d->reset(d->urlOf(d->folder, true));
    curl_easy_setopt(d->curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, &toBuffer);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &listing);
    const FtpResult r = d->perform();
    if (!r && listing.over)
        return FtpResult::failure(QStringLiteral("The listing of %1 is longer than the %2 bytes a listing may hold: it was stopped.")
                                      .arg(folder)
                                      .arg(maxBytes));
    if (!r)
        return r;
    names->clear();
    for (const QByteArray& line : listing.text.split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names->append(name);
    }
    return r;
}

FtpResult Ftp::list(QStringList* names, qint64 maxBytes)
{
    const FtpResult r = listAll(names, maxBytes);
    if (r)
        names->removeIf(isWorkName);
    return r;
}

FtpResult Ftp::get(const QString& remote, const QString& localPath, qint64 maxBytes)
{
    if (!TransferNames::isPlainFileName(remote) || !safeInCommand(remote))
        return refusedName(remote);
    if (FtpResult r = d->checkAccount(); !r)
        return r;
    QSaveFile out(localPath);
    if (!out.open(QIODevice::WriteOnly))
        return FtpResult::failure(Volumes::writeFailure(localPath, out.errorString()));
    Impl::Scope watch(d.get(), Watch::Download, remote, {}, maxBytes);
    d->toldSize = d->openingSize = -1;
    d->sizeLine.clear();
    const auto overBound = [&](qint64 told) {
        return FtpResult::failure(QStringLiteral("%1 is larger than the %2 bytes such a file may hold: the server told %3 bytes for "
                                                 "it; nothing of it was taken.")
                                      .arg(remote)
                                      .arg(maxBytes)
                                      .arg(told));
    };
    // The size is asked alone first, so that a file told over its bound is refused before a byte of
    // it is asked for. The library is not told it: it would take no more than that and call a longer
    // file complete, cut short. A server that refuses SIZE is not refused for it.
    if (FtpResult r = d->askSize(remote); !r)
        return r;
    if (d->toldSize > maxBytes)
        return overBound(d->toldSize);

    BoundedFile bounded{&out, maxBytes, {&d->toldSize, &d->openingSize}};
    d->reset(d->urlOf(d->folder + QStringList{remote}, false));
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, &toFile);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &bounded);
    curl_easy_setopt(d->curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    // The library would take the size of the line that opens the transfer as the end of the file
    // too: every byte that comes is held to the sizes told and to the bound here instead.
    curl_easy_setopt(d->curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    d->retrieving = true;
    FtpResult r = d->perform();
    const qint64 told = bounded.told(true);
    if (r && told > maxBytes) // told so, but nothing came
        r = overBound(told);
    // A file shorter than a size told came cut short.
    else if (r && told >= 0 && bounded.written < told) {
        ProgramLog::write(QStringLiteral("FTP: %1 came cut short, %2 of %3 bytes; the server told its size in: %4")
                              .arg(remote, QString::number(bounded.written), QString::number(told), d->sizeLine));
        r = FtpResult::failure(QStringLiteral("%1 came cut short: %2 of the %3 bytes the server announced for it; nothing of it was "
                                              "kept. %4")
                                   .arg(remote, QString::number(bounded.written), QString::number(told), ProgramLog::seeLog()));
    }
    if (!r) {
        out.cancelWriting(); // what came of it goes
        if (watch.watch().ended())
            return r;
        if (bounded.over || d->lastCode == CURLE_FILESIZE_EXCEEDED)
            return told > maxBytes ? overBound(told)
                                   : FtpResult::failure(QStringLiteral("%1 is larger than the %2 bytes such a file may hold: the "
                                                                       "download was stopped and nothing of it was kept.")
                                                            .arg(remote)
                                                            .arg(maxBytes));
        if (bounded.failed)
            return FtpResult::failure(Volumes::writeFailure(localPath, bounded.error, bounded.lastLength));
        if (bounded.overAnnounced)
            return FtpResult::failure(QStringLiteral("The server sent more of %1 than the %2 bytes it announced for it: the "
                                                     "download was stopped and nothing of it was kept.")
                                          .arg(remote)
                                          .arg(bounded.told(false)));
        if (d->lastCode == CURLE_PARTIAL_FILE || d->lastCode == CURLE_RECV_ERROR || d->lastCode == CURLE_SEND_ERROR) {
            // Broken off: how much came, of how much the server told.
            const QString came = told >= 0 ? QStringLiteral("%1 of its %2 bytes came").arg(bounded.written).arg(told)
                                           : QStringLiteral("%1 bytes of it came").arg(bounded.written);
            r.reason = QStringLiteral("The download of %1 was broken off before its end: %2 (%3); nothing of it was kept. %4")
                           .arg(remote,
                                d->lastCode == CURLE_PARTIAL_FILE ? QStringLiteral("the server stopped it")
                                                                  : QStringLiteral("the connection to the server was lost"),
                                came, ProgramLog::seeLog());
        }
        return r;
    }
    if (!out.commit())
        return FtpResult::failure(Volumes::writeFailure(localPath, out.errorString()));
    return r;
}

void Ftp::setProgress(FtpProgressHook hook) { d->progress = std::move(hook); }

FtpResult Ftp::clearLeftovers(const QString& remote)
{
    QStringList names;
    if (FtpResult r = listAll(&names, kListBytes); !r)
        return d->gone ? r : FtpResult{}; // a server that answers: the put itself says what is wrong
    const QString aside = asideName(remote);
    for (const QString& n : names)
        if (isTempOf(n, remote))
            if (FtpResult r = d->commands({QStringLiteral("*DELE ") + d->fullPath(n)}); !r && d->gone)
                return r;
    if (!names.contains(aside))
        return {};
    // An earlier put stopped while the old file stood aside: with the file back under its name the
    // copy aside is spare, without it the copy aside goes back.
    FtpResult r = names.contains(remote)
        ? d->commands({QStringLiteral("*DELE ") + d->fullPath(aside)})
        : d->commands({QStringLiteral("RNFR ") + d->fullPath(aside), QStringLiteral("RNTO ") + d->fullPath(remote)});
    return !r && d->gone ? r : FtpResult{};
}

FtpResult Ftp::put(const QString& localPath, const QString& remote)
{
    if (!TransferNames::isPlainFileName(remote) || !safeInCommand(remote) || isWorkName(remote))
        return refusedName(remote);
    if (FtpResult r = d->checkAccount(); !r)
        return r;
    QFile in(localPath);
    if (!in.open(QIODevice::ReadOnly))
        return FtpResult::failure(QStringLiteral("%1 cannot be read: %2").arg(localPath, in.errorString()));
    Impl::Scope watch(d.get(), Watch::Upload, remote, {}, in.size());
    const FtpResult r = putSteps(in, remote);
    Watch& w = watch.watch();
    if (!w.ended())
        return r;
    // Stopped at its deadline or at the hook's word: what the put began goes in a moment of its own
    // (its temporary file, the old file back from aside); what a server too slow for that keeps, the
    // next put of the name clears.
    {
        Impl::Scope clearing(d.get(), Watch::Command, {}, QStringLiteral("the clearing up of %1").arg(remote), 0, true,
                             kClearUpSeconds);
        clearLeftovers(remote);
    }
    FtpResult out = FtpResult::failure(stopReason(w));
    out.cancelled = w.stopped;
    return out;
}

FtpResult Ftp::putSteps(QFile& in, const QString& remote)
{
    // From the first command the server does not answer, the put stops: every further one would wait
    // out its own bound. What it leaves on the account the next put of the name clears.
    if (FtpResult r = clearLeftovers(remote); !r)
        return r;
    const QString temp = tempName(remote, QRandomGenerator::system()->generate());
    const QString tempPath = d->fullPath(temp), remotePath = d->fullPath(remote), asidePath = d->fullPath(asideName(remote));
    const auto dropTemp = [&] { d->commands({QStringLiteral("*DELE ") + tempPath}); };
    const auto rename = [&](const QString& from, const QString& to) {
        return d->commands({QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to});
    };

    d->reset(d->urlOf(d->folder + QStringList{temp}, false));
    curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(d->curl, CURLOPT_READFUNCTION, &fromFile);
    curl_easy_setopt(d->curl, CURLOPT_READDATA, &in);
    curl_easy_setopt(d->curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(in.size()));
    FtpResult r = d->perform();
    if (!r) {
        if (!d->gone)
            dropTemp(); // a partial upload is not left behind (when the server is gone, the next put removes it)
        return r;
    }
    r = rename(tempPath, remotePath);
    if (r || d->gone)
        return r;
    if (!d->renamePending || !saysTargetExists(d->lastResponse)) {
        // Refused for another reason than the file there: that file stays as it is.
        dropTemp();
        return r;
    }
    // The server will not rename onto an existing name. The old file steps aside, the new one takes
    // its name, and only then does the old one go; if the new one cannot take it, the old one comes
    // back. Nothing is deleted while it is the only copy of either.
    if (FtpResult aside = rename(remotePath, asidePath); !aside) {
        if (d->gone)
            return aside;
        dropTemp();
        return r;
    }
    const FtpResult placed = rename(tempPath, remotePath);
    if (placed) {
        d->commands({QStringLiteral("*DELE ") + asidePath});
        return placed;
    }
    if (!d->gone && rename(asidePath, remotePath)) {
        dropTemp();
        return placed;
    }
    return FtpResult::failure(QStringLiteral("%1; the earlier %2 is kept on the account as %3, the new one as %4.")
                                  .arg(placed.reason, remote, asideName(remote), temp));
}

FtpResult Ftp::remove(const QString& remote)
{
    if (!TransferNames::isPlainFileName(remote) || !safeInCommand(remote))
        return refusedName(remote);
    Impl::Scope watch(d.get(), Watch::Command, {}, QStringLiteral("the deletion of %1").arg(remote), 0);
    return d->commands({QStringLiteral("DELE ") + d->fullPath(remote)});
}

FtpResult Ftp::makeFolder(const QString& name)
{
    if (!TransferNames::isPlainFileName(name) || !safeInCommand(name))
        return refusedName(name);
    Impl::Scope watch(d.get(), Watch::Command, {}, QStringLiteral("the making of the folder %1").arg(name), 0);
    return d->commands({QStringLiteral("MKD ") + d->fullPath(name)});
}

} // namespace tarex
