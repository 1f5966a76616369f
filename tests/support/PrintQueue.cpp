/*
 * Runs a private CUPS server in a temporary folder, with queues that print into files, and drives
 * Qt's print dialogs from timers. A test starts the server, adds queues, prints, and then takes
 * the result as a PDF or as page images; taking it waits for the queue to empty and removes the
 * file, so the next job starts afresh. Command-line tools go through run(), which leaves either
 * their output or the reason for a failure in members that the callers read. The dialog helpers
 * need a running event loop, which a modal dialog supplies itself.
 */
#include "PrintQueue.h"
#include "TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>

namespace tarex::test {

namespace {

QString sourceFile(const QString& relative)
{
    return QDir(qEnvironmentVariable("TAREX_SOURCE_DIR")).filePath(relative);
}

// A short write counts as a failure, so the server is not started on half a configuration.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

PrintQueue::PrintQueue() = default;

PrintQueue::~PrintQueue() { stop(); }

// The sbin folders are searched second because an ordinary user's PATH often lacks them. The
// result is empty when neither search finds the daemon.
QString PrintQueue::cupsd()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("cupsd"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return path;
}

bool PrintQueue::installed()
{
    if (!cupsd().isEmpty())
        return true;
    qWarning("cupsd is not installed: the tests on a print queue are skipped");
    return false;
}

QString PrintQueue::socket() const { return m_dir.filePath(QStringLiteral("cups.sock")); }

QString PrintQueue::printedFile(const QString& name) const { return m_dir.filePath(QStringLiteral("out/%1.ps").arg(name)); }

// True only for a normal exit with code 0 within the time limit. Error output is merged into
// standard output, so m_error can show what the tool complained about; m_lastOutput changes only
// on success.
bool PrintQueue::run(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // After a timeout the program is still running and is ended here, before its QProcess goes
        // out of scope. One that failed to start or has exited skips this.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        m_error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(p.readAll()).trimmed() + p.errorString();
        return false;
    }
    m_lastOutput = QString::fromLocal8Bit(p.readAll());
    return true;
}

bool PrintQueue::start()
{
    const QString daemon = cupsd();
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("cupsd is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir dir(m_dir.path());
    for (const char* sub : {"spool", "cache", "state", "log", "out"})
        dir.mkpath(QLatin1String(sub));
    // The server hands jobs to its filters as another user where it runs as root: they must reach
    // the folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    const QByteArray root = m_dir.path().toUtf8();
    // Listening on the socket in the temporary folder alone keeps the server apart from the
    // system's own. The open policy lets lpadmin add queues without a login.
    const QByteArray conf = "Listen " + socket().toUtf8() +
                            "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\nMaxJobs 0\n"
                            "PreserveJobFiles No\nPreserveJobHistory Yes\n"
                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    const QByteArray files = "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                             "/spool\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nAccessLog " + root +
                             "/log/access_log\nErrorLog " + root + "/log/error_log\nPageLog " + root +
                             "/log/page_log\nPrintcap " + root + "/printcap\nFileDevice Yes\n";
    if (!writeFile(dir.filePath(QStringLiteral("cupsd.conf")), conf) ||
        !writeFile(dir.filePath(QStringLiteral("cups-files.conf")), files)) {
        m_error = QStringLiteral("the server's configuration could not be written");
        return false;
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // With -f the daemon stays in the foreground and remains this object's child, so that its
    // state can be watched and stop() can end it.
    m_process.start(daemon, {QStringLiteral("-f"), QStringLiteral("-c"), dir.filePath(QStringLiteral("cupsd.conf")),
                             QStringLiteral("-s"), dir.filePath(QStringLiteral("cups-files.conf"))});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cupsd did not start: ") + m_process.errorString();
        return false;
    }
    // Holds for the whole process and the programs it starts later, so that CUPS clients, Qt's
    // printing among them, look for queues on this server.
    qputenv("CUPS_SERVER", socket().toUtf8());
    QElapsedTimer waited;
    waited.start();
    // The socket file can be there before the server answers, so lpstat must succeed as well. The
    // 30 s limit is checked between attempts, and one attempt may itself take up to 10 s.
    while (!QFileInfo::exists(socket()) || !run(QStringLiteral("lpstat"), {QStringLiteral("-h"), socket(), QStringLiteral("-r")}, 10000)) {
        if (m_process.state() == QProcess::NotRunning || waited.elapsed() > 30000) {
            // Replaces what the last lpstat attempt left in m_error with the daemon's own output
            // and error log.
            m_error = QStringLiteral("cupsd did not come up within 30 s: ") + QString::fromLocal8Bit(m_process.readAll()) +
                      QString::fromLocal8Bit(readBytes(dir.filePath(QStringLiteral("log/error_log"))));
            stop();
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

// Asks the daemon to end and kills it only if it has not gone after 10 s. Does nothing when it is
// not running, so the destructor may call it after an earlier stop() or a failed start().
void PrintQueue::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

// The queue's name decides where its pages land: a queue "a4" prints to out/a4.ps, the path
// waitPrinted() looks for. Placed after -p, the option -E enables the queue and lets it accept
// jobs; before it, it would ask for encryption.
bool PrintQueue::addQueue(const QString& name, const QString& ppd, const QString& paper)
{
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-h"), socket(), QStringLiteral("-p"), name, QStringLiteral("-E"),
                                           QStringLiteral("-v"), QStringLiteral("file://") + printedFile(name),
                                           QStringLiteral("-P"), sourceFile(QStringLiteral("tests/support/print/") + ppd),
                                           QStringLiteral("-o"), QStringLiteral("PageSize=") + paper});
}

bool PrintQueue::setDefault(const QString& name)
{
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-h"), socket(), QStringLiteral("-d"), name});
}

// Returns the printed file's path, or an empty string with the reason in m_error. The job must
// have been sent before the call, since an empty queue counts as finished.
QString PrintQueue::waitPrinted(const QString& name)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (!run(QStringLiteral("lpstat"), {QStringLiteral("-h"), socket(), QStringLiteral("-W"), QStringLiteral("not-completed"),
                                            QStringLiteral("-o"), name}, 10000))
            return {};
        // lpstat prints one line for each unfinished job, so blank output means that the queue is
        // empty.
        if (m_lastOutput.trimmed().isEmpty())
            break;
        if (waited.elapsed() > 60000) {
            m_error = QStringLiteral("the queue %1 did not finish within a minute: %2").arg(name, m_lastOutput);
            return {};
        }
        QThread::msleep(100);
    }
    const QString printed = printedFile(name);
    // A missing file also has size 0, so this covers both a job that wrote nothing and one that
    // never reached the printer file.
    if (QFileInfo(printed).size() == 0) {
        m_error = QStringLiteral("the queue %1 printed nothing: %2")
                      .arg(name, QString::fromLocal8Bit(readBytes(m_dir.filePath(QStringLiteral("log/error_log")))));
        return {};
    }
    return printed;
}

bool PrintQueue::takePrinted(const QString& name, const QString& pdf)
{
    const QString printed = waitPrinted(name);
    if (printed.isEmpty())
        return false;
    // The printer's pages as they are, never turned or fitted again.
    const bool ok = run(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                               QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                                               QStringLiteral("-dAutoRotatePages=/None"), QStringLiteral("-o"), pdf, printed});
    // Removed even when the conversion failed, so that a later call cannot mistake these pages for
    // those of the next job.
    QFile::remove(printed);
    return ok;
}

// Draws each page at the given resolution with smoothed text and lines. An empty list means that
// waiting or drawing failed.
QList<QImage> PrintQueue::takePrintedPages(const QString& name, int dpi)
{
    const QString printed = waitPrinted(name);
    if (printed.isEmpty())
        return {};
    QTemporaryDir pages;
    const bool ok = run(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                               QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pgmraw"),
                                               QStringLiteral("-r%1").arg(dpi), QStringLiteral("-dTextAlphaBits=4"),
                                               QStringLiteral("-dGraphicsAlphaBits=4"),
                                               QStringLiteral("-o"), pages.filePath(QStringLiteral("page-%04d.pgm")), printed});
    QFile::remove(printed);
    QList<QImage> drawn;
    if (!ok)
        return drawn;
    // The numbers are padded to four digits so that sorting by name gives page order; unpadded,
    // page 10 would come before page 2. The images are loaded into memory here, before the
    // temporary folder goes.
    for (const QString& f : QDir(pages.path()).entryList({QStringLiteral("page-*.pgm")}, QDir::Files, QDir::Name))
        drawn << QImage(pages.filePath(f));
    return drawn;
}

// Must be called before the dialog opens, as its exec() blocks the caller while timers still fire.
// It looks again every 50 ms until a print dialog is the active modal widget, so the flag must
// stay alive until then.
void acceptPrintDialogWhenShown(bool* seen)
{
    QTimer::singleShot(50, qApp, [seen] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            *seen = true;
            dialog->accept();
            return;
        }
        acceptPrintDialogWhenShown(seen);
    });
}

PrintDialogAnswers::PrintDialogAnswers()
{
    m_timer.setInterval(50);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
    m_timer.start();
}

// Answers are used up in the order they were queued, one for each dialog.
void PrintDialogAnswers::queue(Answer answer) { m_answers.append(std::move(answer)); }

void PrintDialogAnswers::look()
{
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog == m_answered || !dialog->isVisible())
        return;
    // Set before the answer runs, because the answer and processEvents() can let the timer fire
    // again while the same dialog is still up.
    m_answered = dialog;
    ++m_shown;
    // With no answer queued the dialog is accepted as it stands, so a test is not left hanging on
    // it.
    const Answer answer = m_answers.isEmpty() ? Answer([](QPrintDialog* d) { d->accept(); }) : m_answers.takeFirst();
    // A guarded pointer, since handling the answer may destroy the window; it is null when the
    // dialog has no parent.
    QPointer<QWidget> under = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    answer(dialog);
    // A window manager gives the window under the dialog back its activation (and so its focus);
    // the offscreen platform does not.
    QCoreApplication::processEvents();
    if (under && under->isVisible() && QApplication::activeWindow() != under) {
        under->activateWindow();
        QCoreApplication::processEvents();
    }
}

// Picks the queue by its exact text in the dialog's list. An unknown name cancels the dialog with
// a warning, because leaving it open would block the test.
PrintDialogAnswers::Answer PrintDialogAnswers::printer(const QString& name)
{
    return [name](QPrintDialog* dialog) {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        const int at = printers ? printers->findText(name) : -1;
        if (at < 0) {
            qWarning("the print dialog does not list the printer %s", qPrintable(name));
            dialog->reject();
            return;
        }
        printers->setCurrentIndex(at);
        dialog->accept();
    };
}

PrintDialogAnswers::Answer PrintDialogAnswers::file(const QString& file)
{
    return [file](QPrintDialog* dialog) {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        if (!printers || !name) {
            qWarning("the print dialog offers no file");
            dialog->reject();
            return;
        }
        // With two queues listed the count is 3 and the file entry has index 2.
        printers->setCurrentIndex(printers->count() - 1); // "Print to File (PDF)", the last
        name->setText(file);
        dialog->accept();
    };
}

PrintDialogAnswers::Answer PrintDialogAnswers::cancel()
{
    return [](QPrintDialog* dialog) { dialog->reject(); };
}

// Compares with the text translated in the dialog's own context, so the action is also found when
// a Qt translation is loaded. Returns null when no toolbar holds it.
QAction* previewPrintAction(QPrintPreviewDialog* preview)
{
    for (QToolBar* bar : preview->findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (action->text() == QPrintPreviewDialog::tr("Print"))
                return action;
    return nullptr;
}

} // namespace tarex::test
