#include "TestSupport.h"
#include "frame/DateBox.h"
#include "catalog/FirmRegistry.h"
#include "frame/FirstRun.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "setup/FirmEditor.h"
#include "setup/FirmRegistration.h"
#include "setup/FirmSetup.h"
#include "transfer/TransferJobs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <limits>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kSaved = QStringLiteral("Data Updated Succesfully!...\nFor Better Result Restart the Software");

Db& reg() { return session().registry(); }

// Every column of the firm's row as text ("" for NULL), for comparing before and after.
QVariantMap firmRow(int srNo) { return reg().row(QStringLiteral("SELECT * FROM REGFIRM WHERE SrNo = ?"), {srNo}); }

bool isNull(int srNo, const char* column)
{
    return reg()
        .scalar(QStringLiteral("SELECT %1 IS NULL FROM REGFIRM WHERE SrNo = ?").arg(QLatin1String(column)), {srNo})
        .toInt() == 1;
}

// The default firm (SrNo 1) with a stored VAT date, the other dates empty, a server password and
// start-up columns the editor must leave alone; a second firm that is not the default.
void writeFixture()
{
    writeRegistry({{1, QStringLiteral("P01"), QStringLiteral("TAREX PLANT"), QStringLiteral("AY")},
                   {2, QStringLiteral("P02"), QStringLiteral("TAREX DEPOT"), QStringLiteral("AN")}},
                  {QStringLiteral("2024-2025")});
    session().registryDb = openRegistry();
    reg().exec(QStringLiteral("UPDATE REGFIRM SET VATDt = ?, VATNo = 'V-1', DLNo2Dt = ?, PWD = 'pwd-kept', "
                              "ExeVer = '1.000.000', Excise = 'E', Tax = 'T', TaxP = 4.5, L8 = 'OLD LINE 8', "
                              "PrnSet = 1, ReplAdjP = 2.5 WHERE SrNo = 1"),
               {QDate(2011, 4, 2), QDate(2019, 12, 31)});
}

FirmSetup* openEditor()
{
    FirmSetup* w = FirmSetup::showWindow();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w) ? w : nullptr;
}

void retype(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    box->del();
    QTest::keyClicks(box, text);
}
} // namespace

class TstFirmRegistration : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase() { Msg::setScripted(true); }
    void init()
    {
        Msg::clearShown();
        writeFixture();
    }
    void cleanup() { closeAllWindows(); }

    // What is saved comes back exactly: an apostrophe as typed, empty dates as NULL, a stored date
    // unchanged; nothing but the editable columns of the default firm's row changes, and start-up
    // then reads the new name and server.
    void roundTrip()
    {
        FirmRegistration store(reg());
        const auto loaded = store.loadDefault();
        QVERIFY(loaded);
        QCOMPARE(loaded->srNo, 1);
        QCOMPARE(loaded->siteCode, QStringLiteral("P01"));
        QCOMPARE(loaded->vatDt, QDate(2011, 4, 2));
        QVERIFY(!loaded->cstDt.isValid());
        QCOMPARE(loaded->dlDt[1], QDate(2019, 12, 31));
        QCOMPARE(loaded->replAdjP, 2.5);
        const QVariantMap otherBefore = firmRow(2);
        QVariantMap before = firmRow(1);

        FirmRecord r = *loaded;
        r.firmName = QStringLiteral("D'SOUZA'S PHARMA; DROP TABLE REGFIRM --");
        r.add1 = QStringLiteral("  12, O'Brien Road  ");
        r.server = QStringLiteral("db.site:5433");
        r.gstDt = QDate(2017, 7, 1);
        r.lines[0] = QString(120, QLatin1Char('x'));
        r.lbtf = true;
        r.lbtfp = 1.25;
        r.printer = PrinterKind::DotMatrix;
        TRY_DB(store.save(r));

        const auto back = store.loadDefault();
        QVERIFY(back);
        QCOMPARE(back->firmName, r.firmName);
        QCOMPARE(back->add1, r.add1);
        QCOMPARE(back->server, r.server);
        QCOMPARE(back->lines[0], r.lines[0]);
        QCOMPARE(back->lines[7], QStringLiteral("OLD LINE 8"));
        QCOMPARE(back->vatDt, QDate(2011, 4, 2));
        QCOMPARE(back->dlDt[1], QDate(2019, 12, 31));
        QCOMPARE(back->gstDt, QDate(2017, 7, 1));
        QVERIFY(isNull(1, "CSTDt"));
        QVERIFY(isNull(1, "DLNo1Dt"));
        QVERIFY(isNull(1, "DLNo3Dt"));
        QCOMPARE(back->printer, PrinterKind::DotMatrix);
        QVERIFY(back->lbtf && !back->adVat);
        QCOMPARE(back->lbtfp, 1.25);

        QVariantMap after = firmRow(1);
        for (const char* kept : {"srno", "fact", "caa", "statecd", "partytype", "divcd", "pwd", "exever", "lstfadd",
                                 "autobackup", "excise", "tax", "taxp"})
            QCOMPARE(after.value(QLatin1String(kept)), before.value(QLatin1String(kept)));
        QCOMPARE(firmRow(2), otherBefore);

        // The next start reads the new letterhead and server.
        const auto firm = defaultFirm(reg());
        QCOMPARE(firm->firmName, r.firmName);
        QCOMPARE(firm->server, QStringLiteral("db.site:5433"));
    }

    // Bad input writes nothing: a text longer than its box, a figure that is no number, a firm row
    // that has gone.
    void storeRefusals()
    {
        FirmRegistration store(reg());
        const QVariantMap before = firmRow(1);
        FirmRecord r = *store.loadDefault();
        r.firmName = QString(FirmLimits::kName + 1, QLatin1Char('N'));
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(r));
        r = *store.loadDefault();
        r.replAdjP = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(DbError, store.save(r));
        // The firm's name binds every signed set the site loads: never empty or blank.
        for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\u00A0\u200B\t")}) {
            r = *store.loadDefault();
            r.firmName = blank;
            QVERIFY_THROWS_EXCEPTION(DbError, store.save(r));
        }
        QCOMPARE(firmRow(1), before);
        r = *store.loadDefault();
        r.srNo = 9;
        try {
            store.save(r);
            QFAIL("a save of a firm that is not registered was taken");
        } catch (const DbError& e) {
            QVERIFY(e.message().contains(QStringLiteral("no longer registered")));
        }
    }

    // One rule says which firm names are blank: nothing but blanks and characters that show
    // nothing, each taken as a whole character. Such a name is refused at registration, by the
    // store and in the editor (nothing written), and a set signed for it does not load at a site
    // of that name.
    void blankFirmNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("no-break space, zero-width space, tab") << QStringLiteral("\u00A0\u200B\t");
        QTest::newRow("a zero-width space") << QStringLiteral("\u200B");
        QTest::newRow("combining grapheme joiner") << QStringLiteral("\u034F");
        QTest::newRow("variation selector 16") << QStringLiteral("\uFE0F");
        QTest::newRow("tag space, outside the basic plane") << QStringLiteral("\U000E0020");
        QTest::newRow("Hangul choseong filler") << QStringLiteral("\u115F");
        QTest::newRow("Hangul filler") << QStringLiteral("\u3164");
        QTest::newRow("halfwidth Hangul filler") << QStringLiteral("\uFFA0");
        QTest::newRow("blank Braille pattern") << QStringLiteral("\u2800");
        QTest::newRow("all of them") << QStringLiteral(" \u034F\uFE0F\U000E0020\u115F\u3164\uFFA0\u2800\u2060\uFEFF ");
    }
    void blankFirmNames()
    {
        QFETCH(QString, name);
        QVERIFY(blankName(name));
        const QVariantMap before = firmRow(1);

        FirstRunInput in{name, QStringLiteral("Q01"), QStringLiteral("PLNT"), QStringLiteral("AL"), QStringLiteral("27"),
                         {}, QStringLiteral("ADMIN"), QStringLiteral("SECRET"), QStringLiteral("SECRET")};
        QCOMPARE(checkFirstRun(in).message, QString::fromLatin1(kFirmNameNeeded));
        in.firmName = QStringLiteral("TAREX CHEMICALS");
        QCOMPARE(checkFirstRun(in).message, QString());

        FirmRegistration store(reg());
        FirmRecord r = *store.loadDefault();
        r.firmName = name;
        try {
            store.save(r);
            QFAIL("a blank firm name was stored");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), QString::fromLatin1(kFirmNameNeeded));
        }

        FirmSetup* w = openEditor();
        QVERIFY(w);
        w->editor->TxtRegName->setText(name);
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QString::fromLatin1(kFirmNameNeeded));
        QCOMPARE(firmRow(1), before);

        QVERIFY(!TransferJobs::subjectRefusal(QStringLiteral("MstDiv.xml"), name, name).isEmpty());
    }

    // A firm's name that holds a mark turning the direction of writing (a right-to-left override draws
    // "SBAL MEHC AVON" as "NOVA CHEM LABS" in a list, and turns the year in the main window's caption)
    // or another character not drawn as one is refused by the rule of user IDs: at registration, by the
    // store and in the editor, with the character named and nothing written.
    void hiddenCharactersInFirmNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        const QString bidi = QStringLiteral("The firm's name holds a mark that turns the direction of writing (U+");
        const QString hidden = QStringLiteral("The firm's name holds a character that is not drawn as one (U+");
        QTest::newRow("right-to-left override") << QStringLiteral("\u202ESBAL MEHC AVON") << bidi + "202E)";
        QTest::newRow("left-to-right mark inside") << QStringLiteral("NOVA\u200E CHEM LABS") << bidi + "200E)";
        QTest::newRow("right-to-left isolate") << QStringLiteral("NOVA CHEM \u2067LABS\u2069") << bidi + "2067)";
        QTest::newRow("zero-width space") << QStringLiteral("NOVA CHEM\u200B LABS") << hidden + "200B:";
        QTest::newRow("newline") << QStringLiteral("NOVA CHEM\nLABS") << hidden + "000A:";
    }
    void hiddenCharactersInFirmNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, said);
        const QVariantMap before = firmRow(1);

        FirstRunInput in{name, QStringLiteral("Q01"), QStringLiteral("PLNT"), QStringLiteral("AL"), QStringLiteral("27"),
                         {}, QStringLiteral("ADMIN"), QStringLiteral("SECRET"), QStringLiteral("SECRET")};
        const FirstRunProblem problem = checkFirstRun(in);
        QVERIFY2(problem.message.startsWith(said), qPrintable(problem.message));
        QCOMPARE(problem.field, QStringLiteral("TxtFirmName"));

        FirmRegistration store(reg());
        FirmRecord r = *store.loadDefault();
        r.firmName = name;
        try {
            store.save(r);
            QFAIL("a firm name with a hidden character was stored");
        } catch (const DbError& e) {
            QVERIFY2(e.message().startsWith(said), qPrintable(e.message()));
        }

        FirmSetup* w = openEditor();
        QVERIFY(w);
        w->editor->TxtRegName->setText(name);
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QVERIFY2(Msg::lastText().startsWith(said), qPrintable(Msg::lastText()));
        QCOMPARE(w->editor->TxtRegName->text(), name); // what was typed stays
        QCOMPARE(firmRow(1), before);
    }

    // Names drawn alike are one firm's: compatibility forms, characters that show nothing, letters of
    // other scripts drawn as Latin ones (Unicode's confusables), blanks of any kind and letter case aside. A set
    // signed for one loads at a site registered under the other; a name that reads otherwise is
    // another firm's.
    void lookAlikeFirmNames_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("firm");
        QTest::addColumn<bool>("same");
        const QString firm = QStringLiteral("TAREX CHEMICALS");
        QTest::newRow("a zero-width space before the blank") << firm << QStringLiteral("TAREX\u200B CHEMICALS") << true;
        QTest::newRow("a word joiner inside a word") << QStringLiteral("TA\u2060REX CHEMICALS") << firm << true;
        QTest::newRow("fullwidth letters") << QStringLiteral("\uFF34\uFF21\uFF32\uFF25\uFF38 CHEMICALS") << firm << true;
        QTest::newRow("Greek Alpha") << QStringLiteral("T\u0391REX CHEMICALS") << firm << true;
        QTest::newRow("Cyrillic E and S") << QStringLiteral("TAR\u0415X CHEMICAL\u0405") << firm << true;
        QTest::newRow("Cherokee T, A, E") << QStringLiteral("\u13A2\u13AAR\u13ACX CHEMICALS") << firm << true;
        QTest::newRow("Lisu TAREX") << QStringLiteral("\uA4D4\uA4EE\uA4E3\uA4F0\uA4EB CHEMICALS") << firm << true;
        QTest::newRow("small capitals") << QStringLiteral("\u1D1B\u1D00\u0280\u1D07x chemicals") << firm << true;
        QTest::newRow("a lunate sigma and a palochka") << QStringLiteral("TAREX \u03F9HEM\u04C0CALS") << firm << true;
        QTest::newRow("a no-break space") << QStringLiteral("TAREX\u00A0CHEMICALS") << firm << true;
        QTest::newRow("a Hangul filler for the blank") << QStringLiteral("TAREX\u3164CHEMICALS") << firm << true;
        QTest::newRow("a variation selector and a tag") << QStringLiteral("TAREX\uFE0F CHEMICALS\U000E0020") << firm << true;
        QTest::newRow("letter case and blanks") << QStringLiteral("  tarex   chemicals ") << firm << true;
        QTest::newRow("small letters drawn as small Latin ones") << QStringLiteral("T\U0001D41AREX CHE\u217FICA\u2113S") << firm << true;
        QTest::newRow("a Latin alpha, in capitals and not") << QStringLiteral("t\u0251rex chemicals") << QStringLiteral("T\u2C6DREX CHEMICALS") << true;
        QTest::newRow("composed and decomposed") << QStringLiteral("CAF\u00C9") << QStringLiteral("CAFE\u0301") << true;
        QTest::newRow("without the blank") << QStringLiteral("TAREXCHEMICALS") << firm << false;
        QTest::newRow("another firm") << QStringLiteral("TAREX PHARMA") << firm << false;
        QTest::newRow("an accent is a letter") << QStringLiteral("TAR\u00C9X CHEMICALS") << firm << false;
    }
    void lookAlikeFirmNames()
    {
        QFETCH(QString, subject);
        QFETCH(QString, firm);
        QFETCH(bool, same);
        QCOMPARE(namesMatch(subject, firm), same);
        QCOMPARE(namesMatch(firm, subject), same);
        const QString why = TransferJobs::subjectRefusal(QStringLiteral("MstDiv.xml"), TransferJobs::firmSubject(subject), firm);
        QVERIFY2(why.isEmpty() == same, qPrintable(why));
    }

    // The figure boxes save the leading number of what was typed.
    void leadingNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shownAgain");
        QTest::newRow("number then letters") << "12.5abc" << 12.5 << "12.50";
        QTest::newRow("letters alone") << "abc" << 0.0 << "0.0";
        QTest::newRow("empty") << "" << 0.0 << "0.0";
        QTest::newRow("blanks first") << "  7" << 7.0 << "7.0";
        QTest::newRow("two points") << "1.2.3" << 1.2 << "1.20";
    }
    void leadingNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, shownAgain);
        FirmSetup* w = openEditor();
        QVERIFY(w);
        retype(w->editor->TxtReplAdjP, typed);
        retype(w->editor->TxtLBTFP, typed);
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), kSaved);
        QCOMPARE(w->editor->TxtReplAdjP->text(), typed); // the window keeps what was typed
        QCOMPARE(reg().scalar(QStringLiteral("SELECT ReplAdjP FROM REGFIRM WHERE SrNo = 1")).toDouble(), stored);
        QCOMPARE(reg().scalar(QStringLiteral("SELECT LBTFP FROM REGFIRM WHERE SrNo = 1")).toDouble(), stored);
        w->close();
        settle();
        w = openEditor();
        QCOMPARE(w->editor->TxtReplAdjP->text(), shownAgain);
        QCOMPARE(w->editor->TxtLBTFP->text(), shownAgain);
    }

    // The printing list shows the stored kind; a value of no kind shows the first entry and a save
    // writes that entry's 0.
    void printerKind_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("saved");
        QTest::newRow("1 laser") << QVariant(1) << "Laster/Inkjet" << 1;
        QTest::newRow("0 dot matrix") << QVariant(0) << "Dot Matrix" << 0;
        QTest::newRow("7 no such kind") << QVariant(7) << "Dot Matrix" << 0;
        QTest::newRow("nothing stored") << QVariant(QMetaType(QMetaType::Int)) << "Laster/Inkjet" << 1;
    }
    void printerKind()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        QFETCH(int, saved);
        reg().exec(QStringLiteral("UPDATE REGFIRM SET PrnSet = ? WHERE SrNo = 1"), {stored});
        FirmSetup* w = openEditor();
        QVERIFY(w);
        QCOMPARE(w->editor->CmbPS->currentText(), shown);
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), kSaved);
        QCOMPARE(reg().scalar(QStringLiteral("SELECT PrnSet FROM REGFIRM WHERE SrNo = 1")).toInt(), saved);
    }

    // Empty date boxes stay empty and save as NULL; a stored date shows and is written back as it
    // was; a half-typed date is refused with its box named, keeping everything typed.
    void dates()
    {
        FirmSetup* w = openEditor();
        QVERIFY(w);
        FirmEditor* e = w->editor;
        QCOMPARE(e->DtpVatDt->text(), QStringLiteral("02/04/2011"));
        QVERIFY(dateBoxBlank(e->DtpCstDt));
        QVERIFY(dateBoxBlank(e->DtpGstDt));
        QCOMPARE(e->DtpDLNo2Dt->text(), QStringLiteral("31/12/2019"));

        // A blank name is refused with its box named, nothing written.
        retype(e->TxtRegName, QStringLiteral("  "));
        const QVariantMap unnamed = firmRow(1);
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Please enter the firm name."));
        QCOMPARE(firmRow(1), unnamed);
        QCOMPARE(QApplication::focusWidget(), e->TxtRegName);

        retype(e->TxtRegName, QStringLiteral("NEW NAME"));
        e->DtpCstDt->setFocus();
        QTest::keyClicks(e->DtpCstDt, QStringLiteral("3102"));
        const QVariantMap before = firmRow(1);
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QVERIFY(Msg::lastText().contains(QStringLiteral("CST No.")));
        QCOMPARE(firmRow(1), before);
        QCOMPARE(e->TxtRegName->text(), QStringLiteral("NEW NAME"));
        QCOMPARE(QApplication::focusWidget(), e->DtpCstDt);

        setDateBox(e->DtpCstDt, QDate());
        setDateBox(e->DtpGstDt, QDate(2017, 7, 1));
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), kSaved);
        QVERIFY(isNull(1, "CSTDt"));
        QVERIFY(isNull(1, "DLNo1Dt"));
        const auto r = FirmRegistration(reg()).loadDefault();
        QCOMPARE(r->vatDt, QDate(2011, 4, 2));
        QCOMPARE(r->dlDt[1], QDate(2019, 12, 31));
        QCOMPARE(r->gstDt, QDate(2017, 7, 1));
        QCOMPARE(r->firmName, QStringLiteral("NEW NAME"));
    }

    // A double click on "Sr No :" fills lines 1 to 7 and keeps line 8, writing nothing; the save
    // then writes all eight.
    void standardLines()
    {
        FirmSetup* w = openEditor();
        QVERIFY(w);
        FirmEditor* e = w->editor;
        const QVariantMap before = firmRow(1);
        QTest::mouseDClick(e->LabelSr, Qt::LeftButton);
        const QStringList standard = standardInvoiceLines();
        QCOMPARE(standard.size(), 7);
        QCOMPARE(standard.first().size(), FirmLimits::kLine);
        QCOMPARE(e->TxtL1->text(), standard.first());
        QCOMPARE(e->TxtL7->text(), QStringLiteral("6. E. & O.E"));
        QCOMPARE(e->TxtL8->text(), QStringLiteral("OLD LINE 8"));
        QCOMPARE(firmRow(1), before);
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        const auto r = FirmRegistration(reg()).loadDefault();
        for (int i = 0; i < 7; ++i)
            QCOMPARE(r->lines[i], standard[i]);
        QCOMPARE(r->lines[7], QStringLiteral("OLD LINE 8"));
    }

    // A registry that refuses the write: the message carries the database's reason, the row stays,
    // the window keeps what was typed.
    void failedWrite()
    {
        reg().exec(QStringLiteral("CREATE TRIGGER refuse_firm BEFORE UPDATE ON REGFIRM "
                                  "BEGIN SELECT RAISE(ABORT, 'registry is read-only here'); END"));
        FirmSetup* w = openEditor();
        QVERIFY(w);
        retype(w->editor->TxtServer, QStringLiteral("OTHERHOST"));
        const QVariantMap before = firmRow(1);
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QVERIFY2(Msg::lastText().contains(QStringLiteral("registry is read-only here")), qPrintable(Msg::lastText()));
        QCOMPARE(firmRow(1), before);
        QCOMPARE(w->editor->TxtServer->text(), QStringLiteral("OTHERHOST"));
        QVERIFY(w->isVisible());
    }

    // The firm setup's keys: the code box first, Enter moving on through the locked boxes and the
    // page, the printing list going on to Save; the pages switch with "Next >>" and "<< Previous" (Alt+N, Alt+P).
    void keysAndPages()
    {
        FirmSetup* w = openEditor();
        QVERIFY(w);
        FirmEditor* e = w->editor;
        QCOMPARE(QApplication::focusWidget(), e->TxtAccCode);
        QVERIFY(e->TxtAccCode->isReadOnly());
        QCOMPARE(e->TxtAccCode->text(), QStringLiteral("P01"));
        QCOMPARE(e->TxtStateCD->text(), QStringLiteral("27"));
        QCOMPARE(e->LblSrNo->text(), QStringLiteral("1"));
        const QList<QWidget*> expected = {e->TxtStateCD, e->TxtInvLbl, e->TxtPrefix, e->TxtRegName, e->TxtAdCap};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        e->TxtVatNo->setFocus();
        QTest::keyClick(e->TxtVatNo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), e->DtpVatDt);
        e->CmbPS->setFocus();
        QTest::keyClick(e->CmbPS, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->CmdSave);

        // By keys: Alt+N and Alt+P.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(w->Pages->currentWidget(), w->PicASO);
        QCOMPARE(QApplication::focusWidget(), e->ChkAdVat);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
        QCOMPARE(w->Pages->currentWidget(), w->PicReg);
        QCOMPARE(QApplication::focusWidget(), e->TxtRegName);
        QCOMPARE(w->windowTitle(), QStringLiteral("Application Setup "));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    }
};

QTEST_MAIN(TstFirmRegistration)
#include "tst_firm_registration.moc"
