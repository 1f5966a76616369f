#pragma once
#include "catalog/FirmRegistry.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tarex {

// The login window: the firm's name and years, user ID and password.
class Login : public QWidget {
    Q_OBJECT
public:
    explicit Login(QWidget* parent = nullptr);
    ~Login() override;

    // Shows the (one) login window with the firm's years, the default (defaultLoginYear on today by
    // the server's clock where it can be read, as the documents' today) selected and locked.
    static Login* showFor(const QList<YearEntry>& years);
    static Login* current();

    void setYears(const QList<YearEntry>& years, const QDate& today);
    // What Alt+F4 opens: the firm setup window, once the setup screens register it.
    static void setFirmSetupOpener(std::function<void()> open);

    // The click of "L&ogin": prepares the chosen year, then checks the user.
    void attemptLogin();
    // After a login: a year made by a close says when the closed year has changed since, naming how
    // many stock documents and lots differ and where to see them; a year closed into a later one says
    // at its first save of the login that the later year does not get what is saved.
    static void tellClosedYears();

    QLabel* LblHead;
    QLabel* LblSoftName;
    QLabel* LblVer;
    QLineEdit* TxtUserId;
    QLineEdit* TxtPassWord;
    QComboBox* CmbYear;
    QPushButton* CmdYrC;
    QPushButton* CmdOk;
    QPushButton* CmdCancel;
    QLabel* LblSvrDate;
    QLabel* LblDev;
    QLabel* Lblto;
    QTimer* Timer1;
    QTimer* Timer2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void clearCredentials();
    void openFirmSetup();
    void openFirmList();
    void tickClock();
    void tickSlogan();

    int m_devX = 0;
    int m_sloganStep = 0;
    // The server's time as last read, and this workstation's steady clock since that read.
    static constexpr qint64 kClockReadEveryMs = 60000;
    QDateTime m_clockRead;
    QElapsedTimer m_clockSince;
};

} // namespace tarex
