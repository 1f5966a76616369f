#pragma once
#include <QList>
#include <QPointer>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

class QAction;
class QPrintDialog;
class QPrintPreviewDialog;

namespace tarex::test {

// A CUPS server of the test's own: cupsd started as the current user with its own configuration in
// a temporary folder, listening on a socket there only, with print queues that print to a file
// through a PPD of tests/support/print; stopped and removed with the object. start() points
// CUPS_SERVER of this process at it, so it must come before the first printer is looked up.
class PrintQueue {
public:
    PrintQueue();
    ~PrintQueue();
    // The cupsd program, empty where CUPS is not installed.
    static QString cupsd();
    // Whether CUPS is installed, so that tests on a print queue run; where it is not, says so (the
    // caller skips them).
    static bool installed();
    // Starts the server; false (with the reason in error()) when it cannot run.
    bool start();
    void stop();
    // Adds a queue printing through tests/support/print/<ppd>, with `paper` as its default paper;
    // false (with error()) when refused.
    bool addQueue(const QString& name, const QString& ppd, const QString& paper);
    // Makes the queue `name` the server's default printer (the one a preview starts with); false
    // (with error()) when refused.
    bool setDefault(const QString& name);
    // Waits until every job sent has been printed, and gives the file the queue `name` printed last as
    // a PDF of the printer's own pages (the PostScript it received, converted with Ghostscript),
    // written to `pdf`; false (with error()) when no job came out within a minute.
    bool takePrinted(const QString& name, const QString& pdf);
    // The same pages drawn at `dpi` in shades of grey straight from the PostScript the queue received
    // (Ghostscript, smoothed as a PDF viewer draws), for a test that only looks at the ink; empty
    // (with error()) when no job came out within a minute.
    QList<QImage> takePrintedPages(const QString& name, int dpi);

    QString socket() const;
    QString error() const { return m_error; }

private:
    bool run(const QString& program, const QStringList& args, int timeoutMs = 60000);
    QString printedFile(const QString& name) const;
    // Waits for the queue's jobs and gives the file it printed; empty (with error()) when none came out.
    QString waitPrinted(const QString& name);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    QString m_lastOutput;
};

// Accepts the print dialog as it opens, as a user pressing its Print button; `seen` is set then.
void acceptPrintDialogWhenShown(bool* seen);

// Answers every print dialog that opens while it lives, as a user would: with the answers queued, in
// turn (each is given the dialog: choose in it, then accept or reject it), and where none is left by
// accepting it as it is (the default printer, as a user pressing its Print button).
class PrintDialogAnswers {
public:
    using Answer = std::function<void(QPrintDialog*)>;
    PrintDialogAnswers();
    void queue(Answer answer);
    // The print dialogs answered so far.
    int shown() const { return m_shown; }

    // Answers: the printer `name` chosen, or "Print to File" into `file`, and the dialog accepted;
    // the dialog cancelled.
    static Answer printer(const QString& name);
    static Answer file(const QString& file);
    static Answer cancel();

private:
    void look();

    QTimer m_timer;
    QList<Answer> m_answers;
    QPointer<QPrintDialog> m_answered;
    int m_shown = 0;
};
// The Print tool of a preview's tool bar (nullptr: none).
QAction* previewPrintAction(QPrintPreviewDialog* preview);

} // namespace tarex::test
