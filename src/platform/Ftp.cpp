#include "platform/Ftp.h"
#include "platform/DbError.h"
#include "platform/Settings.h"
#include "platform/TransferNames.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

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

size_t toBuffer(char* data, size_t size, size_t n, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * n));
    return size * n;
}

// A download into its file, stopped (the library told 0 bytes taken) once it would pass its bound.
struct BoundedFile {
    QSaveFile* file;
    qint64 bound;
    qint64 written = 0;
    bool over = false;
};

size_t toFile(char* data, size_t size, size_t n, void* user)
{
    auto* out = static_cast<BoundedFile*>(user);
    const qint64 len = qint64(size * n);
    if (out->written + len > out->bound) {
        out->over = true;
        return 0;
    }
    out->written += len;
    return size_t(out->file->write(data, len));
}

// The watch over a download: its deadline, the caller's word to stop, and its progress told a few
// times a second.
struct DownloadWatch {
    FtpProgress shown;
    const FtpProgressHook* hook = nullptr;
    QElapsedTimer clock;
    qint64 lastTold = -1000;
    bool late = false;
    bool stopped = false;
};

int onTransfer(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* w = static_cast<DownloadWatch*>(user);
    const qint64 ms = w->clock.elapsed();
    w->shown.done = qint64(now);
    if (ms > w->shown.deadlineSeconds * 1000) {
        w->late = true;
        return 1;
    }
    if (w->hook && *w->hook && ms - w->lastTold >= 100) {
        w->lastTold = ms;
        w->shown.bytesPerSecond = ms > 0 ? w->shown.done * 1000 / ms : 0;
        if (!(*w->hook)(w->shown)) {
            w->stopped = true;
            return 1;
        }
    }
    return 0;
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
    bool renamePending = false; // the server took a RNFR (replied 350) during the last command
    bool loggedIn = false;      // the last command ran on a logged-in connection (new or kept)
    bool gone = false;          // the last command failed for want of a server: not reached, no login, silent or cut off
    CURLcode lastCode = CURLE_OK; // the library's outcome of the last command
    FtpProgressHook progress;     // told of each download's progress
    char errorText[CURL_ERROR_SIZE] = {};

    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
    {
        // Only the server's replies are kept: what we send holds the password.
        if (type == CURLINFO_HEADER_IN) {
            const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
            auto* self = static_cast<Impl*>(user);
            if (!line.isEmpty())
                self->lastResponse = line;
            if (line.startsWith(QStringLiteral("350")))
                self->renamePending = true;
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
        errorText[0] = 0;
        lastResponse.clear();
        renamePending = false;
        loggedIn = false;
        gone = false;
    }

    FtpResult perform()
    {
        const CURLcode rc = curl_easy_perform(curl);
        lastCode = rc;
        if (entryPath.isEmpty()) {
            char* entry = nullptr;
            if (curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry)
                entryPath = QString::fromUtf8(entry);
        }
        if (rc == CURLE_OK)
            return {};
        if (rc == CURLE_ABORTED_BY_CALLBACK)
            return FtpResult::failure({}); // the download's own watch stopped it: get() says why
        // Without a server that answers, the next command would only wait out another bound.
        gone = !loggedIn || rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR
            || rc == CURLE_GOT_NOTHING || rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST;
        QString reason = errorText[0] ? QString::fromUtf8(errorText).trimmed() : QString::fromUtf8(curl_easy_strerror(rc));
        if (rc == CURLE_OPERATION_TIMEDOUT) {
            // The bound that ran out: the connection's until the server has let us in (the library
            // waits for each reply then too, so the shorter of the two), a reply's after.
            curl_off_t connected = 0;
            curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
            const FtpTimeouts t = Ftp::timeouts();
            if (connected > 0 || loggedIn)
                reason = QStringLiteral("The server stopped answering: nothing came for %1 seconds (%2).")
                             .arg(loggedIn ? t.stalledSeconds : std::min(t.connectSeconds, t.stalledSeconds))
                             .arg(reason);
            else
                reason = QStringLiteral("The server could not be reached within %1 seconds (%2).").arg(t.connectSeconds).arg(reason);
        }
        // The server's last line tells why only when it refused (4xx, 5xx); a positive one ("125 Data
        // connection already open") is where the command stood, not what went wrong.
        if (!lastResponse.isEmpty() && lastResponse.at(0) != QLatin1Char('1') && lastResponse.at(0) != QLatin1Char('2')
            && lastResponse.at(0) != QLatin1Char('3'))
            reason += QStringLiteral(" (server: %1)").arg(lastResponse);
        FtpResult out = FtpResult::failure(reason);
        out.notFound = rc == CURLE_REMOTE_FILE_NOT_FOUND;
        return out;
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
}

void Ftp::close()
{
    if (d->curl) {
        curl_easy_cleanup(d->curl);
        d->curl = curl_easy_init();
    }
    d->folder.clear();
    d->entryPath.clear();
}

FtpResult Ftp::open() { return d->login(); }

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
FtpResult Ftp::listAll(QStringList* names)
{
    if (FtpResult r = d->checkAccount(); !r)
        return r;
    QByteArray text;
    d->reset(d->urlOf(d->folder, true));
    curl_easy_setopt(d->curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, &toBuffer);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &text);
    const FtpResult r = d->perform();
    if (!r)
        return r;
    names->clear();
    for (const QByteArray& line : text.split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names->append(name);
    }
    return r;
}

FtpResult Ftp::list(QStringList* names)
{
    const FtpResult r = listAll(names);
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
        return FtpResult::failure(QStringLiteral("%1 cannot be written: %2").arg(localPath, out.errorString()));
    BoundedFile bounded{&out, maxBytes};
    d->reset(d->urlOf(d->folder + QStringList{remote}, false));
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, &toFile);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &bounded);
    curl_easy_setopt(d->curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes)); // refused before a byte when the size is told
    DownloadWatch watch;
    watch.shown.file = remote;
    watch.shown.bound = maxBytes;
    watch.shown.deadlineSeconds = timeouts().deadlineSeconds(maxBytes);
    watch.hook = &d->progress;
    watch.clock.start();
    curl_easy_setopt(d->curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(d->curl, CURLOPT_XFERINFOFUNCTION, &onTransfer);
    curl_easy_setopt(d->curl, CURLOPT_XFERINFODATA, &watch);
    FtpResult r = d->perform();
    if (!r) {
        out.cancelWriting(); // what came of it goes
        if (watch.stopped) {
            r.reason = QStringLiteral("The download of %1 was cancelled; nothing of it was kept.").arg(remote);
            r.cancelled = true;
            return r;
        }
        if (watch.late) {
            const FtpTimeouts t = timeouts();
            return FtpResult::failure(QStringLiteral("%1 did not come within %2 seconds (%3 bytes of it came), the time a file of at "
                                                     "most %4 bytes is given (%5 seconds and one more for each %6 bytes); nothing "
                                                     "of it was kept.")
                                          .arg(remote)
                                          .arg(watch.shown.deadlineSeconds)
                                          .arg(watch.shown.done)
                                          .arg(maxBytes)
                                          .arg(t.deadlineBaseSeconds)
                                          .arg(t.floorBytesPerSecond));
        }
        if (bounded.over || d->lastCode == CURLE_FILESIZE_EXCEEDED)
            return FtpResult::failure(QStringLiteral("%1 is larger than the %2 bytes such a file may hold: the download was "
                                                     "stopped and nothing of it was kept.")
                                          .arg(remote)
                                          .arg(maxBytes));
        return r;
    }
    if (!out.commit())
        return FtpResult::failure(QStringLiteral("%1 cannot be written: %2").arg(localPath, out.errorString()));
    return r;
}

void Ftp::setProgress(FtpProgressHook hook) { d->progress = std::move(hook); }

FtpResult Ftp::clearLeftovers(const QString& remote)
{
    QStringList names;
    if (FtpResult r = listAll(&names); !r)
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
    return d->commands({QStringLiteral("DELE ") + d->fullPath(remote)});
}

FtpResult Ftp::makeFolder(const QString& name)
{
    if (!TransferNames::isPlainFileName(name) || !safeInCommand(name))
        return refusedName(name);
    return d->commands({QStringLiteral("MKD ") + d->fullPath(name)});
}

} // namespace tarex
