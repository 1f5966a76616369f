#include "frame/Login.h"
#include "frame/DateBox.h"
#include "frame/Keyboard.h"
#include "catalog/ClosedYear.h"
#include "catalog/LoginYear.h"
#include "catalog/Users.h"
#include "frame/ProgramStart.h"
#include "frame/Messages.h"
#include "frame/MonthlyBackup.h"
#include "frame/RegForm.h"
#include "catalog/Session.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace tarex {

namespace {
QPointer<Login> g_login;
std::function<void()> g_firmSetupOpener;

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
} // namespace

Login::Login(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Login"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(session().appTitle);
    setFixedSize(560, 360);
    // The box being edited shows white on dark blue with its text selected.
    setStyleSheet(QStringLiteral("QWidget#Login { background: #f4f1e8; border: 2px solid #203864; }"
                                 "QLineEdit:focus { background: #000080; color: white; }"));

    LblHead = label(this, "LblHead", QStringLiteral("Tarex ERP"));
    LblHead->setStyleSheet(QStringLiteral("font-size: 22pt; font-weight: bold; color: #203864;"));
    LblSoftName = label(this, "LblSoftName", session().firm.firmName);
    LblSoftName->setStyleSheet(QStringLiteral("font-size: 13pt; font-weight: bold;"));
    LblSoftName->setToolTip(QStringLiteral("Double click to choose another firm"));
    LblSoftName->installEventFilter(this);
    LblVer = label(this, "LblVer", runningVersionPlain());

    TxtUserId = new QLineEdit(this);
    TxtUserId->setObjectName(QStringLiteral("TxtUserId"));
    TxtPassWord = new QLineEdit(this);
    TxtPassWord->setObjectName(QStringLiteral("TxtPassWord"));
    passwordKeys(TxtPassWord); // "*", at most 8 characters, upper case, no apostrophe
    CmbYear = new QComboBox(this);
    CmbYear->setObjectName(QStringLiteral("CmbYear"));
    CmbYear->setEnabled(false);
    CmdYrC = new QPushButton(QStringLiteral("#"), this);
    CmdYrC->setObjectName(QStringLiteral("CmdYrC"));
    CmdYrC->setFixedWidth(28);
    // The one way into the year list (another year than the one offered): Alt+Y, and said so.
    CmdYrC->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Y));
    CmdYrC->setToolTip(QStringLiteral("Choose the financial year (Alt+Y)"));
    CmdOk = new QPushButton(QStringLiteral("L&ogin"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    CmdCancel = new QPushButton(QStringLiteral("&Cancel "), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    LblSvrDate = label(this, "LblSvrDate", QString());
    LblDev = label(this, "LblDev",
                   QStringLiteral("For support call +91 22 4000 1234 or write to support@tarex.example, "
                                  "helpdesk@tarex.example"));
    LblDev->adjustSize();
    LblDev->setMouseTracking(true);
    LblDev->installEventFilter(this);
    Lblto = label(this, "Lblto", QStringLiteral("गुणवत्ता ही पहचान"));
    Lblto->setStyleSheet(QStringLiteral("font-size: 14pt; color: #ff8000;"));

    auto* grid = new QGridLayout;
    grid->addWidget(label(this, "LblUser", QStringLiteral("User ID")), 0, 0);
    grid->addWidget(TxtUserId, 0, 1, 1, 2);
    grid->addWidget(label(this, "LblPass", QStringLiteral("Password")), 1, 0);
    grid->addWidget(TxtPassWord, 1, 1, 1, 2);
    grid->addWidget(label(this, "LblYear", QStringLiteral("Year")), 2, 0);
    grid->addWidget(CmbYear, 2, 1);
    grid->addWidget(CmdYrC, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdCancel);

    auto* box = new QVBoxLayout(this);
    box->addWidget(LblHead, 0, Qt::AlignHCenter);
    box->addWidget(LblSoftName, 0, Qt::AlignHCenter);
    box->addWidget(Lblto, 0, Qt::AlignHCenter);
    box->addSpacing(8);
    box->addLayout(grid);
    box->addLayout(buttons);
    box->addStretch();
    box->addWidget(LblSvrDate);
    box->addWidget(LblVer, 0, Qt::AlignRight);
    box->addSpacing(LblDev->height() + 4);
    setTabOrder(TxtUserId, TxtPassWord);
    setTabOrder(TxtPassWord, CmbYear);
    setTabOrder(CmbYear, CmdOk);

    connect(CmdYrC, &QPushButton::clicked, this, [this] {
        CmbYear->setEnabled(true);
        CmbYear->setFocus();
    });
    connect(CmdOk, &QPushButton::clicked, this, &Login::attemptLogin);
    connect(CmdCancel, &QPushButton::clicked, this, [this] {
        close();
        QCoreApplication::quit();
    });
    connect(TxtPassWord, &QLineEdit::returnPressed, this, &Login::attemptLogin);
    connect(TxtUserId, &QLineEdit::returnPressed, this, [this] {
        if (!TxtUserId->text().isEmpty())
            TxtPassWord->setFocus();
    });
    // User IDs are upper case as they are typed.
    upperCaseKeys(TxtUserId);
    CmbYear->installEventFilter(this);
    TxtUserId->installEventFilter(this);
    TxtPassWord->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &Login::tickSlogan);
    Timer2 = new QTimer(this);
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &Login::tickClock);
    Timer1->start();
    Timer2->start();
    m_devX = width();
    tickClock();
}

Login::~Login() = default;

Login* Login::current() { return g_login; }

Login* Login::showFor(const QList<YearEntry>& years)
{
    if (g_login) {
        g_login->close();
        g_login->deleteLater();
    }
    g_login = new Login;
    g_login->setYears(years, sessionToday()); // the documents' today: the server's where it can be read
    g_login->LblSoftName->setText(session().firm.firmName);
    if (QScreen* scr = QGuiApplication::primaryScreen())
        g_login->move(scr->availableGeometry().center() - g_login->rect().center());
    g_login->show();
    g_login->raise();
    g_login->activateWindow();
    g_login->TxtUserId->setFocus();
    return g_login;
}

void Login::setYears(const QList<YearEntry>& years, const QDate& today)
{
    CmbYear->clear();
    QStringList texts;
    for (const YearEntry& y : years) {
        CmbYear->addItem(y.years, y.fsrNo);
        texts << y.years;
    }
    CmbYear->setCurrentIndex(defaultLoginYear(texts, today));
    CmbYear->setEnabled(false);
}

bool Login::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LblSoftName && event->type() == QEvent::MouseButtonDblClick) {
        openFirmList();
        return true;
    }
    if (watched == LblDev) {
        if (event->type() == QEvent::Enter)
            Timer2->stop();
        else if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave)
            Timer2->start();
    }
    if ((watched == TxtUserId || watched == TxtPassWord) && event->type() == QEvent::FocusIn) {
        auto* box = static_cast<QLineEdit*>(watched);
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    if (watched == CmbYear && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            CmdOk->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Login::setFirmSetupOpener(std::function<void()> open) { g_firmSetupOpener = std::move(open); }

void Login::openFirmSetup()
{
    if (g_firmSetupOpener)
        g_firmSetupOpener();
}

void Login::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        openFirmSetup();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Login::closeEvent(QCloseEvent* event)
{
    // Alt+F4 taken by the window system arrives as a close request: it opens the firm setup instead.
    // The window closes only through Cancel, the firm list or a successful login.
    if (event->spontaneous()) {
        event->ignore();
        openFirmSetup();
        return;
    }
    QWidget::closeEvent(event);
}

void Login::clearCredentials()
{
    TxtUserId->clear();
    TxtPassWord->clear();
    TxtUserId->setFocus();
}

void Login::openFirmList()
{
    RegForm::showFirmList();
    close();
}

void Login::attemptLogin()
{
    Session& s = session();
    QDateTime now;
    try {
        now = s.readServerDate();
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The server clock cannot be read.\n%1").arg(e.message()), this);
        return;
    }

    // The chosen year is prepared before the credentials are looked at, whatever their outcome.
    // The update scripts' backup runs beside the window, under the progress box with Cancel.
    const PreparedYear year = [&] {
        const BackupRoute backups(backupsBesideWindow(this));
        return prepareLoginYear(CmbYear->currentData().toInt(), CmbYear->currentText(), now);
    }();
    if (!year.notice.isEmpty())
        Msg::warn(year.notice, this);
    if (const QString done = year.updates.completionMessage(); !done.isEmpty())
        Msg::info(done, this);
    if (const QString failed = year.updates.failureMessage(); !failed.isEmpty())
        Msg::error(failed, this);
    if (!year.ok()) {
        Msg::error(year.error, this);
        return;
    }

    LoginCheck who;
    try {
        who = checkCredentials(s.registry(), TxtUserId->text(), TxtPassWord->text());
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The users cannot be read.\n%1").arg(e.message()), this);
        return;
    }
    switch (who.outcome) {
    case LoginOutcome::WrongCredentials:
        Msg::info(wrongPasswordMessage(who.waitSeconds), this);
        QApplication::beep();
        clearCredentials();
        return;
    case LoginOutcome::MustWait:
        Msg::warn(mustWaitMessage(who.waitSeconds), this);
        TxtPassWord->clear();
        TxtPassWord->setFocus();
        return;
    case LoginOutcome::UnknownLevel:
        Msg::warn(QStringLiteral("The user %1 has no valid user level.\nPlease contact software administrator")
                      .arg(who.userName),
                  this);
        clearCredentials();
        return;
    case LoginOutcome::NoRights:
        s.userName = who.userName;
        s.loginLevel = who.level;
        s.userRights.clear();
        s.allRights = false;
        prepareMainWindow();
        Msg::info(QStringLiteral("No rights given to you\nPlease contact software administrator"), this);
        clearCredentials();
        return;
    case LoginOutcome::ServiceAccount:
    case LoginOutcome::User:
        s.userName = who.userName;
        s.loginLevel = who.level;
        s.allRights = who.outcome == LoginOutcome::ServiceAccount;
        s.userRights = who.rights;
        prepareMainWindow();
        showMainWindow();
        close();
        tellClosedYears();
        return;
    }
}

void Login::tellClosedYears()
{
    Session& s = session();
    const ServerSpec server = s.serverSpec();
    Db& catalog = s.catalogConn();
    try {
        // A year made by a close: whether the closed year changed since.
        if (const QString notice = closedYearLoginNotice(s); !notice.isEmpty())
            Msg::warn(notice);
    } catch (const DbError& e) {
        Msg::warn(QStringLiteral("Whether the year %1 and the year it was closed from are still alike cannot be read.\n%2")
                      .arg(s.curYear, e.message()));
    }
    // A year closed into a later one: its first save of the login says that the later year does not
    // get what is saved. The catalog's own mark of its close is read at every save, so that a close
    // made while this workstation is logged in is told too; a close by an earlier build left no mark
    // there, and is found through the firm's years.
    QString later;
    try {
        if (!closedInto(catalog))
            later = closedIntoYear(s.registry(), server, s.fsrNo, s.curYear, s.catalog);
    } catch (const DbError&) {
    }
    const QString years = s.curYear;
    const qsizetype marksBefore = closeMarksWritten();
    catalog.setCommitWatch([&catalog, later, years, marksBefore] {
        QString notice;
        try {
            if (const auto mark = closedInto(catalog)) {
                if (markedOn(catalog, *mark, marksBefore)) {
                    catalog.setCommitWatch({}); // this login's own close: nothing to tell
                    return;
                }
                notice = closedYearSaveNotice(years, mark->years, mark->closedOn, mark->closedBy);
            } else if (!later.isEmpty())
                notice = closedYearSaveNotice(years, later);
        } catch (const DbError&) {
            return; // the save is made; the mark is read again at the next one
        }
        if (notice.isEmpty())
            return;
        catalog.setCommitWatch({}); // once per login
        QTimer::singleShot(0, qApp, [notice] { Msg::warn(notice); });
    });
}

void Login::tickClock()
{
    m_devX -= 7;
    if (m_devX + LblDev->width() < 0)
        m_devX = width();
    LblDev->move(m_devX, height() - LblDev->height() - 4);
    // A firm on a server whose connection could not be made (or was lost) shows no clock: the
    // workstation's would pass for the server's. The server's time is read when the window opens and
    // again once a minute (each read is a round trip on this thread); in between it is kept by this
    // workstation's steady clock from the time read.
    Session& s = session();
    const ServerSpec spec = s.serverSpec();
    const bool connected = spec.embedded() || s.serverDb || s.catalogDb;
    if (!connected) {
        m_clockSince.invalidate(); // read at once when a connection is there again
    } else if (!m_clockSince.isValid() || m_clockSince.elapsed() >= kClockReadEveryMs) {
        m_clockSince.start();
        try {
            m_clockRead = s.readServerDate();
        } catch (const DbError&) {
            m_clockRead = QDateTime();
        }
    }
    const bool read = connected && m_clockRead.isValid();
    s.serverNowText = read ? formatClock(m_clockRead.addMSecs(m_clockSince.elapsed())) : QString();
    LblSvrDate->setText(QStringLiteral("Server Dt. & Time : ") +
                        (read ? s.serverNowText : QStringLiteral("not connected to the server %1").arg(spec.display())));
}

void Login::tickSlogan()
{
    static const char* colours[] = {"#ff8000", "#ffffff", "#00c000"};
    m_sloganStep = (m_sloganStep + 1) % 3;
    Lblto->setStyleSheet(QStringLiteral("font-size: 14pt; color: %1;").arg(QString::fromLatin1(colours[m_sloganStep])));
}

} // namespace tarex
