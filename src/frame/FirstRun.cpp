/*
 * Registers the first firm of a workstation: a dialog collects the firm, its database server and
 * an administrator, and registerFirstFirm() makes or joins the firm's catalog and records it all
 * in the registry. FirstRun::registerFirm() drives this: check the input, register, tell the
 * outcome, then start the program. The questions to the user come before the first write, so a
 * "no" leaves nothing behind. Catalog and registry are written in separate transactions, the
 * catalog first, and a catalog created here is dropped again when a later write fails. The field
 * names in the results are the widgets' object names, by which the dialog puts the cursor on the
 * box to correct.
 */
#include "frame/FirstRun.h"
#include "catalog/CatalogSchema.h"
#include "catalog/FirmRegistry.h"
#include "frame/Keyboard.h"
#include "catalog/LoginYear.h"
#include "frame/ProgramStart.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "catalog/ServerYears.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/PasswordFile.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace tarex {

namespace {
// The dialog deletes itself on close; the QPointer then turns null by itself, so showFirstRun()
// knows to make a new one.
QPointer<FirstRun> g_firstRun;

// The constructor pairs these with its captions by position, so a new type needs its caption at
// the same place there.
const QStringList kSiteTypes{QStringLiteral("PLNT"), QStringLiteral("HOFF"), QStringLiteral("DDIS"),
                             QStringLiteral("DDIG"), QStringLiteral("DDIC")};

// match() finds a pattern anywhere in the text, so callers must anchor it with ^ and $; without
// them "AB12" would pass as a three-character site code.
bool matches(const QString& pattern, const QString& text)
{
    return QRegularExpression(pattern).match(text).hasMatch();
}
} // namespace

// Reports the first problem found, going down the form from top to bottom, with the object name of
// the box at fault. An empty message means the input is good. It touches neither registry nor
// server, so it can run before any connection is made.
FirstRunProblem checkFirstRun(const FirstRunInput& in)
{
    if (const QString refusal = firmNameRefusal(in.firmName); !refusal.isEmpty())
        return {refusal, QStringLiteral("TxtFirmName")};
    // The code is judged without its outer blanks: " a1b " passes here and registerFirstFirm()
    // stores it as "A1B".
    if (!matches(QStringLiteral("^[A-Za-z0-9]{3}$"), in.siteCode.trimmed()))
        return {QStringLiteral("The site code must be three letters or digits."), QStringLiteral("TxtSiteCode")};
    if (!kSiteTypes.contains(in.siteType))
        return {QStringLiteral("Please choose the site type."), QStringLiteral("CmbSiteType")};
    if (!matches(QStringLiteral("^[A-Za-z]{2}$"), in.divCd.trimmed()))
        return {QStringLiteral("The division must be two letters (AL for every division)."), QStringLiteral("TxtDivCd")};
    if (!matches(QStringLiteral("^[A-Za-z0-9]{2}$"), in.stateCd.trimmed()))
        return {QStringLiteral("The state code must be two letters or digits."), QStringLiteral("TxtStateCd")};
    if (const QString refusal = userIdRefusal(in.adminId); !refusal.isEmpty())
        return {refusal, QStringLiteral("TxtUserId")};
    if (in.password.isEmpty())
        return {QStringLiteral("Please Enter Password"), QStringLiteral("TxtPassword")};
    if (in.password.size() > 8)
        return {QStringLiteral("The password can have at most 8 characters."), QStringLiteral("TxtPassword")};
    if (in.confirm.isEmpty())
        return {QStringLiteral("Please Re-Enter Password"), QStringLiteral("TxtRePass")};
    // Case is ignored: "Secret" and "SECRET" count as the same password.
    if (in.password.toUpper() != in.confirm.toUpper())
        return {QStringLiteral("Password not matched"), QStringLiteral("TxtRePass")};
    return {};
}

// A type other than PLNT gives the TRXDIST name, head offices and an empty type included;
// registerFirstFirm() uses the empty type to get the depot name of a site. Site A1B gives
// TRXPLNTA1B or TRXDISTA1B, followed by the year code.
QString catalogNameFor(const QString& siteType, const QString& siteCode, const QString& yearCode)
{
    return (siteType == QStringLiteral("PLNT") ? QStringLiteral("TRXPLNT") : QStringLiteral("TRXDIST")) + siteCode + yearCode;
}

// Finds out by a real insert whether REGFIRM is there and takes rows. The row is undone when the
// probe goes out of scope, on success too, and a DbError of any kind counts as "no" with its
// reason dropped.
bool registryCanHoldFirm(Db& registry)
{
    try {
        Transaction probe(registry); // never committed
        registry.exec(QStringLiteral("INSERT INTO REGFIRM (SrNo, FAct) VALUES (-1, 'NN')"));
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Failures are thrown as DbError, while a "no" to a question comes back as a result with
// `declined` set. Without `ask` nothing is questioned: a new catalog is made beside others, and a
// joined catalog's name and state replace the typed ones. The order matters: checks and questions
// first, then the catalog, then the registry.
FirstRunResult registerFirstFirm(Db& registry, const FirstRunInput& in, const FirstRunQuestion& ask)
{
    // Checked again though the dialog has done so, because this function can be called without it.
    const FirstRunProblem problem = checkFirstRun(in);
    if (!problem.message.isEmpty())
        throw DbError(problem.message);
    if (anyFirmRegistered(registry))
        throw DbError(QStringLiteral("A firm is already registered on this workstation."));

    const QString siteCode = in.siteCode.trimmed().toUpper();
    const QString firmName = in.firmName.trimmed();
    const ServerSpec server = ServerSpec::parse(in.server);
    QDate today = QDate::currentDate();
    // With a server its own day decides the financial year, so a workstation with a wrong clock
    // does not open the wrong year's catalog.
    if (!server.embedded())
        today = Db::openServer(server)->serverNow().date(); // also proves the server answers

    FirstRunResult r;
    r.server = server.display();
    r.years = financialYearOf(today);
    // The name the site type asks for comes first. The depot name tried next differs from it for
    // PLNT alone, and is taken when the plant's own catalog is absent and the depot-named one
    // exists.
    r.catalog = catalogNameFor(in.siteType, siteCode, yearCodeOf(r.years));
    // A year close names the year it makes as a depot's at every site: a plant whose year a close
    // made joins it under that name.
    if (const QString closed = catalogNameFor(QString(), siteCode, yearCodeOf(r.years));
        closed != r.catalog && !Db::catalogExists(server, r.catalog) && Db::catalogExists(server, closed))
        r.catalog = closed;
    // Typed and registered values start equal. Joining changes firmName and stateCd but leaves the
    // typed ones, and firstRunOutcome() compares the pairs to tell the user what was replaced.
    r.firmName = r.typedFirmName = firmName;
    r.stateCd = r.typedStateCd = in.stateCd.trimmed().toUpper();
    // Used before the first write only. `recheck` is the object name of the box the dialog puts
    // the cursor on.
    const auto declined = [&r](const QString& recheck) {
        r.declined = true;
        r.recheck = recheck;
        return r;
    };
    // Settled once and kept: after createCatalog() the same question to the server would answer
    // yes.
    const bool joining = Db::catalogExists(server, r.catalog);
    if (!joining) {
        // A mistyped site code or site type would make a second catalog of the firm beside its own:
        // asked first.
        const QList<ServerCatalog> others = otherSiteCatalogs(server, firmName, r.catalog);
        if (!others.isEmpty() && ask) {
            QStringList names;
            for (const ServerCatalog& c : others)
                names << describeServerCatalog(c);
            // The six texts go in through a single arg() call, so a "%1" inside a firm name is not
            // taken for a place marker.
            const QString question =
                QStringLiteral("The server %1 already holds catalogs of the site code %2 or of a firm named alike:\n%3\n\n"
                               "Create the new catalog %4 for \"%5\", site %2 (%6), beside them?")
                    .arg(r.server, siteCode, names.join(QLatin1Char('\n')), r.catalog, firmName, in.siteType);
            if (!ask(question))
                return declined(QStringLiteral("TxtSiteCode"));
        }
    } else {
        // Joined: the firm is the one the catalog records, which its later years are found by. A name
        // typed otherwise is asked about, naming the catalog's.
        auto catalog = Db::openCatalog(server, r.catalog);
        // A catalog without an owner record is joined with the typed name and state, and madeOn
        // stays unset, which firstRunOutcome() words as a day not recorded.
        if (const auto owner = catalogOwner(*catalog)) {
            r.madeOn = owner->madeOn;
            if (!owner->firmName.isEmpty()) {
                // Names that sameFirmName() takes as equal raise no question, yet the catalog's
                // spelling still replaces the typed one below.
                if (!sameFirmName(owner->firmName, firmName) && ask) {
                    const QString question =
                        QStringLiteral("The catalog %1 on %2 is of the firm \"%3\", not \"%4\" as typed.\n\n"
                                       "Join it as a workstation of \"%3\"?")
                            .arg(r.catalog, r.server, owner->firmName, firmName);
                    if (!ask(question))
                        return declined(QStringLiteral("TxtFirmName"));
                }
                r.firmName = owner->firmName;
            }
            // The firm's state is the site's: every workstation of it taxes by the catalog's.
            if (!owner->stateCd.isEmpty()) {
                // The typed state is already trimmed and in capitals here, so typing "gj" against
                // a recorded "GJ" asks nothing.
                if (owner->stateCd != r.stateCd && ask) {
                    const QString question =
                        QStringLiteral("The catalog %1 on %2 records the firm's state as %3, not %4 as typed.\n\n"
                                       "Join it with the state %3, which every workstation of the site taxes by?")
                            .arg(r.catalog, r.server, owner->stateCd, r.stateCd);
                    if (!ask(question))
                        return declined(QStringLiteral("TxtStateCd"));
                }
                r.stateCd = owner->stateCd;
            }
        }
    }
    if (!joining) {
        // A new installation is standalone until a head office's master import feeds it.
        CatalogSchema::createCatalog(server, r.catalog, in.stateCd);
        // Set after createCatalog() has returned. The handler below drops a catalog on this flag
        // alone, so it must stay false for a joined catalog, which holds the site's data.
        r.catalogCreated = true;
        r.madeOn = today;
    }
    // Covers both the owner record and the registry rows, so a failure in either takes the new
    // catalog away again.
    try {
        if (r.catalogCreated) {
            // The handle lives in this block and is released before the handler below could drop
            // the catalog.
            auto catalog = Db::openCatalog(server, r.catalog);
            Transaction t(*catalog);
            // Workstations joining later compare their typed name and state with this record, so
            // it holds the trimmed name and the capitalised codes.
            writeCatalogOwner(*catalog, {firmName, siteCode, r.years, today, r.stateCd});
            t.commit();
        }
        // Firm, year, administrator, rights and menu captions are committed together. A part of
        // them left behind could make anyFirmRegistered() refuse the next attempt, or leave a firm
        // that nobody can log in to.
        Transaction t(registry);
        // MAX over an empty table is NULL, which COALESCE turns into 0, so the first firm gets
        // number 1.
        r.srNo = registry.scalar(QStringLiteral("SELECT COALESCE(MAX(SrNo), 0) + 1 FROM REGFIRM")).toInt();
        // Nine values fill the nine marks in column order; FAct and AutoBackUp are literals in the
        // text and have none. SVR keeps the server as typed, in the form ServerSpec::parse()
        // reads, not the display text of r.server.
        registry.exec(QStringLiteral("INSERT INTO REGFIRM (SrNo, FAct, CAA, FirmName, SVR, PartyType, divcd, StateCD, "
                                     "ExeVer, LstFAdd, AutoBackUp) VALUES (?, 'AY', ?, ?, ?, ?, ?, ?, ?, ?, '1')"),
                      {r.srNo, siteCode, r.firmName, in.server.trimmed(), in.siteType,
                       in.divCd.trimmed().toUpper(), r.stateCd, runningVersionText(),
                       kFirmRegistryTopStep});
        // FSrNo ties the year to the firm's SrNo, and DBN names the catalog that was really used,
        // which for a plant may be the depot-named one.
        registry.exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN, LstQryUpd) VALUES (?, ?, ?, '')"),
                      {r.srNo, r.years, r.catalog});
        addUser(registry, in.adminId, in.password, 0, true, true, true);
        grantRights(registry, in.adminId, mainMenuCaptions());
        writeMenuCatalogue(registry); // the rights screen lists these captions from the start
        t.commit();
    } catch (const DbError&) {
        // Left standing, the new catalog would be found by the next attempt and joined instead of
        // created. An error while dropping is swallowed so that the rethrow reports the first
        // failure, the one the user has to act on.
        if (r.catalogCreated) {
            try {
                Db::dropCatalog(server, r.catalog);
            } catch (const DbError&) {
            }
        }
        throw;
    }
    // The firm's other years on its server (a year closed before this workstation joined): offered too.
    try {
        // Runs after the commit and has its own handler: the firm is registered by now, and a
        // server failing here must not turn that into an error. otherYears then stays empty and
        // the outcome leaves its line out.
        r.otherYears = registerServerYears(registry, r.srNo, server, siteCode, r.firmName);
    } catch (const DbError&) {
        // found again at the next start
    }
    return r;
}

// Builds the message from the result alone. The lines on a replaced name or state appear when the
// typed value is there and differs: "GJ" typed and "MH" registered gives the state line, equal
// values give none.
QString firstRunOutcome(const FirstRunResult& r)
{
    QString text = r.catalogCreated
                       ? QStringLiteral("Created the catalog %1 on %2 for the year %3.").arg(r.catalog, r.server, r.years)
                       : QStringLiteral("Joined the catalog %1 on %2, made %3.")
                             .arg(r.catalog, r.server,
                                  r.madeOn.isValid() ? r.madeOn.toString(QStringLiteral("dd/MM/yyyy"))
                                                     : QStringLiteral("by an earlier build (its day is not recorded)"));
    if (r.firmName != r.typedFirmName && !r.typedFirmName.isEmpty())
        text += QStringLiteral("\nThe firm is registered as \"%1\", as the catalog records it.").arg(r.firmName);
    if (r.stateCd != r.typedStateCd && !r.typedStateCd.isEmpty())
        text += QStringLiteral("\nThe firm's state is registered as %1, as the catalog records it.").arg(r.stateCd);
    if (!r.otherYears.isEmpty())
        text += QStringLiteral("\nThe firm's further years on the server are offered too: %1.").arg(r.otherYears.join(QStringLiteral(", ")));
    return text;
}

// Adds the note of passwordFileNote() on a line of its own when there is one for this server and
// failure; otherwise the failure text stands alone.
QString firstRunFailure(const FirstRunInput& in, const QString& failure)
{
    const QString note = passwordFileNote(ServerSpec::parse(in.server), failure);
    return QStringLiteral("The firm could not be registered.\n%1").arg(failure) + (note.isEmpty() ? QString() : QStringLiteral("\n") + note);
}

FirstRun::FirstRun(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FirstRun"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(session().appTitle + QStringLiteral(" - Register the firm"));

    // The object name given here is what checkFirstRun() and registerFirstFirm() return to point
    // at a box, so renaming one means changing it there too. A maxLength of 0 would leave the box
    // unlimited.
    auto box = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            limitCharacters(e, maxLength);
        return e;
    };
    TxtFirmName = box("TxtFirmName", 100);
    TxtSiteCode = box("TxtSiteCode", 3);
    // Allows 0 to 3 characters so that a half-typed code can stand in the box; that it is exactly
    // three is for checkFirstRun() to test.
    setKeyValidator(TxtSiteCode, new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,3}")), TxtSiteCode));
    CmbSiteType = new QComboBox(this);
    CmbSiteType->setObjectName(QStringLiteral("CmbSiteType"));
    const QStringList captions{QStringLiteral("PLNT - Plant"), QStringLiteral("HOFF - Head office"),
                               QStringLiteral("DDIS - Depot"), QStringLiteral("DDIG - Depot"),
                               QStringLiteral("DDIC - Depot")};
    // The code travels as the item's data and input() reads that, so a caption can be reworded
    // without changing what is stored.
    for (int i = 0; i < kSiteTypes.size(); ++i)
        CmbSiteType->addItem(captions.at(i), kSiteTypes.at(i));
    TxtDivCd = box("TxtDivCd", 2);
    TxtDivCd->setText(QStringLiteral("AL"));
    TxtStateCd = box("TxtStateCd", 2);
    TxtServer = box("TxtServer", 200);
    TxtServer->setPlaceholderText(QStringLiteral("empty: this workstation; else the PostgreSQL host[:port]"));
    // Wide enough for the whole hint, with the box's frame and text margins.
    TxtServer->setMinimumWidth(TxtServer->fontMetrics().horizontalAdvance(TxtServer->placeholderText()) + 24);
    TxtUserId = box("TxtUserId", kUserIdCharacters);
    // The password boxes of every screen: the administrator's password can be typed at the login.
    TxtPassword = box("TxtPassword", 8);
    passwordKeys(TxtPassword);
    TxtRePass = box("TxtRePass", 8);
    passwordKeys(TxtRePass);
    // Shows these codes in capitals as they are typed. textEdited is not emitted by setText(), so
    // the handler does not call itself. setText() also sends the cursor to the end, hence the
    // saved position: "b" typed between A and C gives "ABC" with the cursor still after the B.
    for (QLineEdit* e : {TxtSiteCode, TxtDivCd, TxtStateCd, TxtUserId})
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            if (t != t.toUpper()) {
                const int pos = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(pos);
            }
        });

    CmdOk = new QPushButton(QStringLiteral("&Register"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));

    auto* intro = new QLabel(QStringLiteral("No firm is registered on this workstation yet. Register the firm, "
                                            "where its data is kept, and the first administrator."),
                             this);
    intro->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Firm name :"), TxtFirmName);
    form->addRow(QStringLiteral("Site code :"), TxtSiteCode);
    form->addRow(QStringLiteral("Site type :"), CmbSiteType);
    form->addRow(QStringLiteral("Division :"), TxtDivCd);
    form->addRow(QStringLiteral("State code :"), TxtStateCd);
    form->addRow(QStringLiteral("Database server :"), TxtServer);
    form->addRow(QStringLiteral("Administrator Id :"), TxtUserId);
    form->addRow(QStringLiteral("Password :"), TxtPassword);
    form->addRow(QStringLiteral("Confirm Password :"), TxtRePass);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    connect(CmdOk, &QPushButton::clicked, this, &FirstRun::registerFirm);
    // The quit check follows close(), when this dialog no longer counts as an open window.
    connect(CmdCancel, &QPushButton::clicked, this, [this] {
        close();
        quitWhenNoWindowLeft();
    });
}

void FirstRun::keyPressEvent(QKeyEvent* event)
{
    // Enter moves to the next box; on the last one it registers.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With the cursor in the confirmation box or on Register the form has been gone through;
        // elsewhere Enter acts like Tab.
        if (focusWidget() == TxtRePass || focusWidget() == CmdOk)
            registerFirm();
        else
            focusNextChild();
        // Returns without the base class, whose Enter would click the dialog's default button and
        // so register from the first box.
        return;
    }
    // Handled here so that Escape takes the same way out as Cancel, with the check that ends the
    // program.
    if (event->key() == Qt::Key_Escape) {
        close();
        quitWhenNoWindowLeft();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Hands over the texts untrimmed. The check and the registration trim the fields that need it, and
// the passwords keep their blanks.
FirstRunInput FirstRun::input() const
{
    FirstRunInput in;
    in.firmName = TxtFirmName->text();
    in.siteCode = TxtSiteCode->text();
    in.siteType = CmbSiteType->currentData().toString();
    in.divCd = TxtDivCd->text();
    in.stateCd = TxtStateCd->text();
    in.server = TxtServer->text();
    in.adminId = TxtUserId->text();
    in.password = TxtPassword->text();
    in.confirm = TxtRePass->text();
    return in;
}

void FirstRun::registerFirm()
{
    const FirstRunInput in = input();
    // Checked before the registry or a server is used, because here the field at fault is known
    // and can get the cursor; the same problem thrown by registerFirstFirm() would carry a message
    // only.
    const FirstRunProblem problem = checkFirstRun(in);
    if (!problem.message.isEmpty()) {
        Msg::warn(problem.message, this);
        if (auto* w = findChild<QWidget*>(problem.field))
            w->setFocus();
        return;
    }
    FirstRunResult r;
    try {
        // Override cursors form a stack, so each one set must be restored once. The callback takes
        // the wait cursor off for the question and sets it again, so one is left on return, and
        // both the normal path and the handler remove exactly that one.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        r = registerFirstFirm(session().registry(), in, [this](const QString& question) {
            QApplication::restoreOverrideCursor();
            const bool yes = Msg::ask(question, this);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return yes;
        });
        QApplication::restoreOverrideCursor();
    } catch (const DbError& e) {
        QApplication::restoreOverrideCursor();
        Msg::error(firstRunFailure(in, e.message()), this);
        return;
    }
    // The default wording belongs to the question about a new catalog, whose recheck is
    // TxtSiteCode: a mistake in the name, the code or the type can each have led to it.
    if (r.declined) {
        const QString what = r.recheck == QStringLiteral("TxtFirmName") ? QStringLiteral("firm name")
                             : r.recheck == QStringLiteral("TxtStateCd") ? QStringLiteral("state code")
                                                                         : QStringLiteral("firm name, site code and site type");
        Msg::info(QStringLiteral("Nothing was created or registered. Check the %1.").arg(what), this);
        if (auto* w = findChild<QWidget*>(r.recheck))
            w->setFocus();
        return;
    }
    Msg::info(firstRunOutcome(r), this);
    // Hidden at first and closed later: closing deletes the dialog, and it has to last until the
    // start routine has returned.
    hide();
    const bool shown = runStartRoutine();
    close();
    // When the start routine shows no window the program could run on unseen, so it is ended here
    // if none is left.
    if (!shown)
        quitWhenNoWindowLeft();
}

// Null when no dialog has been made or the last one has been deleted.
FirstRun* FirstRun::current() { return g_firstRun; }

// At most one dialog exists: a second call brings the open one to the front with what was typed
// still in it. The new dialog has no parent and is freed by its delete-on-close attribute.
FirstRun* FirstRun::showFirstRun()
{
    if (!g_firstRun)
        g_firstRun = new FirstRun;
    g_firstRun->show();
    g_firstRun->raise();
    g_firstRun->activateWindow();
    g_firstRun->TxtFirmName->setFocus();
    return g_firstRun;
}

} // namespace tarex
