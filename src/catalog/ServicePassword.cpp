/*
 * Prompts twice for a password and passes it to ServiceAccount::setPassword only when both entries
 * match and are not empty. On Unix each read turns the terminal's echo off and back on. The saved
 * settings are shared with the signal handler through file-level variables, so one read must end
 * before the next begins.
 */
#include "catalog/ServicePassword.h"
#include "catalog/Users.h"
#include "platform/DbError.h"
#include "platform/Settings.h"

#include <QByteArray>
#include <QString>
#include <sodium.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace tarex {

namespace {
#ifdef Q_OS_UNIX
// The terminal's settings while echo is off, put back by an interrupt too.
struct termios g_saved;
int g_savedFd = -1;

void restoreEcho()
{
    // The descriptor doubles as a flag: at -1 there is nothing to put back, so a repeated call
    // does nothing.
    if (g_savedFd >= 0)
        tcsetattr(g_savedFd, TCSANOW, &g_saved);
    g_savedFd = -1;
}

extern "C" void onInterrupt(int sig)
{
    restoreEcho();
    // With the default action back, raising the signal again ends the program as interrupted, not
    // as a normal exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
#endif

// One line from `in`, without its line end; echo is off while `in` is a terminal. False at the end
// of the input.
bool readSecretLine(std::FILE* in, std::FILE* out, const char* prompt, QByteArray& line)
{
    std::fputs(prompt, out);
    std::fflush(out);
#ifdef Q_OS_UNIX
    const int fd = fileno(in);
    bool echoOff = false;
    if (isatty(fd) && tcgetattr(fd, &g_saved) == 0) {
        struct termios quiet = g_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // The line end is still shown, so the next prompt starts on a line of its own.
        quiet.c_lflag |= ECHONL;
        // Set before the handlers are installed, so that a signal arriving at once finds settings
        // to restore.
        g_savedFd = fd;
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
        echoOff = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
#endif
    line.clear();
    bool got = false;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        // An empty line counts as read; only an input that ends before any character returns
        // false.
        got = true;
        if (c == '\n')
            break;
        line.append(static_cast<char>(c));
    }
    if (line.endsWith('\r'))
        line.chop(1);
#ifdef Q_OS_UNIX
    if (echoOff) {
        restoreEcho();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
#endif
    return got;
}

void wipe(QByteArray& secret)
{
    // Unlike a plain memset, sodium_memzero is not optimised away when the buffer is no longer
    // read.
    if (!secret.isEmpty())
        sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    secret.clear();
}
} // namespace

int runServicePasswordSwitch(std::FILE* in, std::FILE* out, std::FILE* err)
{
    QByteArray first, second;
    const bool gotFirst = readSecretLine(in, out, "New password of the service account (eight letters): ", first);
    const bool gotSecond = gotFirst && readSecretLine(in, out, "The same password again: ", second);
    int code = 1;
    // An empty second entry after a non-empty first one is reported as differing instead.
    if (!gotSecond || first.isEmpty()) {
        std::fputs("No password was given; nothing was stored.\n", err);
    } else if (first != second) {
        std::fputs("The two entries differ; nothing was stored.\n", err);
    } else {
        try {
            ServiceAccount::setPassword(QString::fromUtf8(first));
            std::fprintf(out, "The service account %s is switched on; its password hash is kept in %s.\n",
                         qPrintable(ServiceAccount::kUserId), qPrintable(Settings::file()));
            code = 0;
        } catch (const DbError& e) {
            std::fprintf(err, "%s Nothing was stored.\n", qPrintable(e.message()));
        }
    }
    wipe(first);
    wipe(second);
    std::fflush(out);
    std::fflush(err);
    return code;
}

} // namespace tarex
