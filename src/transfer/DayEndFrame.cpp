/*
 * Closes a depot's working day, then backs up and restarts the program. The constructor fixes the
 * day to be closed in m_current and offers the following day; a date entered, the picker left or
 * the button pressed leads to checkNext(), which puts the default back when the date is refused.
 * dayEnd() checks again, closes the day in the catalog and only then takes the backup, so a failed
 * backup leaves the day closed. m_lastChecked and m_checking keep one entered date from being
 * reported twice.
 */
#include "transfer/DayEndFrame.h"
#include "catalog/Session.h"
#include "catalog/WorkingDays.h"
#include "frame/CancellableWait.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/Main.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/MonthlyBackup.h"
#include "platform/DbError.h"
#include "transfer/TransferJobs.h"
#include "transfer/TransferWindow.h"

#include <QApplication>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarex {

namespace {
// Twips are 1/1440 inch: at 96 dots per inch, 5550 by 2880 twips come to 370 by 192 pixels.
constexpr int kWidthTwips = 5550;
constexpr int kHeightTwips = 2880;
const char* const kRestart = "For better result software will restart..";
} // namespace

DayEndFrame::DayEndFrame(TransferWindow* window) : QFrame(window), m_window(window)
{
    setObjectName(QStringLiteral("FraDayEnd"));
    LblHead = TransferWindow::heading(QStringLiteral("Day end process"), this);
    DtpCurrSoftDt = dateBox(QStringLiteral("DtpCurrSoftDt"), this);
    DtpNextSoftDt = dateBox(QStringLiteral("DtpNextSoftDt"), this);
    DtpCurrSysDt = dateBox(QStringLiteral("DtpCurrSysDt"), this);
    DtpCurrSoftDt->setEnabled(false);
    DtpCurrSysDt->setEnabled(false);
    // The check runs once a date is entered, not on every digit typed.
    DtpNextSoftDt->setKeyboardTracking(false);
    LblMsg = new QLabel(this);
    LblMsg->setObjectName(QStringLiteral("LblMsg"));
    LblMsg->setStyleSheet(QStringLiteral("color: #800000; font-weight: bold;"));
    CmdDayEnd = new QPushButton(QStringLiteral("Process for day end"), this);
    CmdDayEnd->setObjectName(QStringLiteral("CmdDayEnd"));
    CmdCloseUp = new QPushButton(QStringLiteral("Close"), this);
    CmdCloseUp->setObjectName(QStringLiteral("CmdCloseUp"));

    auto* dates = new QGridLayout;
    const QList<std::pair<const char*, QDateEdit*>> rows = {{"Current Date of Software :", DtpCurrSoftDt},
                                                            {"Next Working Date of Software :", DtpNextSoftDt},
                                                            {"Current Date of System :", DtpCurrSysDt}};
    for (int r = 0; r < rows.size(); ++r) {
        dates->addWidget(new QLabel(QString::fromLatin1(rows[r].first), this), r, 0);
        dates->addWidget(rows[r].second, r, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdDayEnd);
    buttons->addWidget(CmdCloseUp);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 8);
    body->addLayout(dates);
    body->addWidget(LblMsg);
    body->addStretch(1);
    body->addLayout(buttons);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(LblHead);
    box->addLayout(body, 1);
    setMinimumSize(twipsToPixels(kWidthTwips, this), twipsToPixels(kHeightTwips, this));
    setTabOrder(DtpNextSoftDt, CmdDayEnd);
    setTabOrder(CmdDayEnd, CmdCloseUp);

    Session& s = session();
    QDate today = QDate::currentDate();
    try {
        today = s.serverNow().date();
    } catch (const DbError&) {
        // the workstation's date stands in for an unreachable server's
    }
    // Without a valid working date from the login, today's date stands as the day to close.
    m_current = s.currSoftDate.isValid() ? s.currSoftDate : today;
    DtpCurrSoftDt->setDate(m_current);
    DtpCurrSysDt->setDate(today);
    putDefaultNext();

    // Connected only after the dates are filled in, so the opening values set off no check. A date
    // equal to m_lastChecked has been dealt with already.
    connect(DtpNextSoftDt, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (d != m_lastChecked)
            checkNext();
    });
    DtpNextSoftDt->installEventFilter(this);
    connect(CmdDayEnd, &QPushButton::clicked, this, &DayEndFrame::dayEnd);
    connect(CmdCloseUp, &QPushButton::clicked, m_window, &TransferWindow::closeWindow);
}

void DayEndFrame::putDefaultNext()
{
    // With signals blocked, putting the default back does not count as a date entered. It is noted
    // as checked although checkNext() has not seen it, so leaving the picker untouched reports
    // nothing; dayEnd() still tests it.
    const QSignalBlocker quiet(DtpNextSoftDt);
    DtpNextSoftDt->setDate(m_current.addDays(1));
    m_lastChecked = DtpNextSoftDt->date();
}

void DayEndFrame::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    DtpNextSoftDt->setFocus();
}

bool DayEndFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the picker checks a date changed since the last check; going to "Close" does not, so the
    // window can be closed when no date passes (the last day of the year).
    if (watched == DtpNextSoftDt && event->type() == QEvent::FocusOut) {
        // Switching to another window or opening a popup, such as the picker's calendar, also
        // takes the focus away, but the user has not finished with the date then.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const bool leftByUser = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        // By the time FocusOut arrives, focusWidget() already names the widget that gains the
        // focus. The check waits for the event loop, so its message does not open in the middle of
        // the focus change.
        if (leftByUser && QApplication::focusWidget() != CmdCloseUp && DtpNextSoftDt->date() != m_lastChecked)
            QTimer::singleShot(0, this, [this] { checkNext(); });
    }
    return QFrame::eventFilter(watched, event);
}

bool DayEndFrame::checkNext()
{
    // The message below can take the focus from the picker and so queue another check; while it is
    // open, that check ends here with false.
    if (m_checking)
        return false;
    const QString refusal = WorkingDays::nextDateRefusal(DtpNextSoftDt->date(), m_current, session().curYear);
    // Noted before the message appears, so the focus change it causes finds no unchecked date.
    // With 10 June as the current day, an entry of 9 June is refused, told once and replaced by 11
    // June.
    m_lastChecked = DtpNextSoftDt->date();
    if (refusal.isEmpty())
        return true;
    m_checking = true;
    Msg::info(refusal, this);
    putDefaultNext();
    DtpNextSoftDt->setFocus();
    m_checking = false;
    return false;
}

void DayEndFrame::dayEnd()
{
    Session& s = session();
    if (TransferJobs::isHeadOffice(s.firm.siteType)) {
        Msg::info(QString::fromLatin1(TransferJobs::kNotForHeadOffice), this);
        return;
    }
    // The date is tested here regardless of m_lastChecked, because the default may itself be
    // refused, as on the last day of the year. mayWriteNow() is asked only once the date passes.
    if (!checkNext() || !mayWriteNow(this))
        return;
    // Both failures return with the buttons still enabled and before any backup, so the frame
    // stays open for another try. The specific exception has to be caught before the general one.
    try {
        WorkingDays::closeDay(s.catalogConn(), m_current, DtpNextSoftDt->date());
    } catch (const WorkingDays::DatesChangedElsewhere& e) {
        Msg::error(e.message(), this);
        return;
    } catch (...) {
        Msg::error(QStringLiteral("The day end did not run; nothing was changed.\n%1").arg(exceptionMessage()), this);
        return;
    }

    // The day is closed from here on while m_current still holds it, so the button must not run a
    // second time before the restart.
    CmdDayEnd->setEnabled(false);
    CmdCloseUp->setEnabled(false);
    LblMsg->setText(QStringLiteral("Intialize Session..."));
    // setText() only schedules a redraw; this paints the text before the long backup starts.
    LblMsg->repaint();
    MonthlyBackupResult backup;
    {
        // The backup is taken and goes up off the window's thread, in the progress box with Cancel.
        CancellableWait wait(this);
        // The result is kept outside the block, so the wait box is gone before the outcome is
        // told.
        backup = backupAndUploadDatabase(wait);
    }
    if (backup.ok()) {
        LblMsg->setText(QStringLiteral("Day end process completed."));
        Msg::info(QStringLiteral("Day end process completed.\n%1").arg(QLatin1String(kRestart)), this);
    } else {
        // The working day is closed all the same: the backup can be taken again from the wizard.
        LblMsg->setText(QStringLiteral("Backup not uploaded."));
        Msg::error(QStringLiteral("The working day is closed, but its backup was not uploaded.\n%1\n"
                                  "Upload it again with \"Backup Upload\" (Data Transfer, Upgrade Software).\n%2")
                       .arg(backup.summary(), QLatin1String(kRestart)),
                   this);
    }
    // Reached whether the backup succeeded or not: the program has to restart, since this session
    // still works with the old dates.
    CmdCloseUp->setEnabled(true);
    m_window->closeWindow();
    restartProgram();
}

} // namespace tarex
