#pragma once
#include <QDate>
#include <QFrame>

class QDateEdit;
class QLabel;
class QPushButton;

namespace tarex {

class TransferWindow;

// The day-end frame of the update wizard: it closes the depot's working day (the sales bills and
// returns locked, the working date moved on to the next working date picked), uploads the month's
// backup to the FTP account and starts the program over on the new date.
class DayEndFrame : public QFrame {
    Q_OBJECT
public:
    explicit DayEndFrame(TransferWindow* window);

    // The date check of the next working date: a date not after the current working date, or after
    // the accounting year's last day, is told and the day after the current working date put back.
    // True when the date passes.
    bool checkNext();
    // "Process for day end".
    void dayEnd();

    QLabel* LblHead;
    QDateEdit* DtpCurrSoftDt;
    QDateEdit* DtpNextSoftDt;
    QDateEdit* DtpCurrSysDt;
    QLabel* LblMsg;
    QPushButton* CmdDayEnd;
    QPushButton* CmdCloseUp;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void putDefaultNext();

    TransferWindow* m_window;
    QDate m_current;
    QDate m_lastChecked; // the next date the check last saw, so that leaving the picker checks a change once
    bool m_checking = false;
};

} // namespace tarex
