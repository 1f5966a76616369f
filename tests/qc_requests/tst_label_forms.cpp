#include "PrintQueue.h"
#include "QcFixture.h"
#include "ReadBack.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "frame/DateBox.h"
#include "frame/DivisionChooser.h"
#include "frame/DocumentForm.h" // LineGrid
#include "catalog/LoginYear.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "qc_requests/LabelForms.h"
#include "qc_requests/QcRequestScreens.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QToolBar>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

void closeScreens()
{
    for (const char* form : {"QuaLblPrn", "UTLblPrn", "ARLblPrn"})
        delete Screens::openInstance(QString::fromLatin1(form));
    settle();
}

// A plant logged in for this year with two test requests in PH (CITRIC ACID B1 and LACTOSE B2).
struct Plant {
    explicit Plant(const QString& backend)
        : firm(backend, QStringLiteral("PLNT"), financialYearOf(QDate::currentDate()))
    {
        Session& s = session();
        s.catalogDb = firm.openCatalog();
        s.firm.siteCode = QStringLiteral("P01");
        s.firm.divCd = QStringLiteral("AL");
        s.firm.firmName = QStringLiteral("TAREX PLANT");
        s.firm.add1 = QStringLiteral("PLOT 12");
        s.firm.add2 = QStringLiteral("MIDC PUNE");
        s.curYear = firm.years;
        s.yearCode = yearCodeOf(firm.years);
        logInUser(QStringLiteral("STORES"), QStringLiteral("USER_LVL_1"));
        seedQcMasters(db());
        receiveAndRequest(db(), s.firm.siteCode, s.yearCode.toInt(), s.userName, QStringLiteral("PH"),
                          {{QStringLiteral("RM0001"), QStringLiteral("B1")}, {QStringLiteral("RM0002"), QStringLiteral("B2")}},
                          QDate::currentDate());
    }
    ~Plant() { closeScreens(); }
    Db& db() { return *session().catalogDb; }
    QVariantMap log(int reqNo) { return db().row(QStringLiteral("SELECT * FROM lblprn WHERE ReqNo = ?"), {reqNo}); }
    RegisteredFirm firm;
};

template <class Form>
Form* openForm(const QString& modeWord, const QString& division)
{
    return qobject_cast<Form*>(tarex::test::openThroughChooser(modeWord, division));
}

void activate(LabelPrintForm* f, int row)
{
    f->OGrid->setCurrentCell(row, 0);
    f->OGrid->setFocus();
    QTest::keyClick(f->OGrid, Qt::Key_Return);
}

int rowOf(LabelPrintForm* f, int reqNo)
{
    for (int i = 0; i < f->listed().size(); ++i)
        if (f->listed()[i].request.requestNo == reqNo)
            return i;
    return -1;
}

void typeCount(LabelPrintForm* f, const QString& count)
{
    f->TxtLblPrn->setFocus();
    f->TxtLblPrn->selectAll();
    QTest::keyClicks(f->TxtLblPrn, count);
}

// The sheets the forms printed, as PDF files read back.
struct Printed {
    QString form;
    QString pdf;
    QStringList pages;
};
QList<Printed>& printed()
{
    static QList<Printed> p;
    return p;
}

} // namespace

// The tests' print queues: a laser printer with 6.35 mm sides and 12.7 mm top and bottom, the
// workstation's default printer; an inkjet whose bottom 16.9 mm it cannot print.
const QString kLaserQueue = QStringLiteral("tarex_laser");
const QString kInkjetQueue = QStringLiteral("tarex_inkjet");

class TstLabelForms : public QObject {
    Q_OBJECT
    TempHome home;
    PrintQueue cups; // the label screens print only where there is a printer: the tests' own
    PrintDialogAnswers dialogs; // Print asks for the printer first: the default one unless a test chooses

    void catchSheets()
    {
        LabelPrintForm::setSheetViewer([this](LabelPrintForm& form, const LabelSheet& sheet) {
            const QString pdf = home.path() + QStringLiteral("/sheet%1.pdf").arg(printed().size());
            writePdf(sheet, pdf);
            printed().append({form.objectName(), pdf, pdfPages(pdf)});
        });
    }

    // Request 1 approved and released for its approved labels.
    void approveRequest1(Plant& plant)
    {
        TRY_DB(plant.db().exec(QStringLiteral("UPDATE testreqgen SET matstatus = ?, arno = 'RM/240001', ardt = ?, "
                                              "arretestdt = ? WHERE reqno = 1"),
                               {kStatusApproved, dateParam(QDate::currentDate()), dateParam(QDate::currentDate().addYears(1))}));
        TRY_DB(plant.db().exec(QStringLiteral("UPDATE lblprn SET QLblLock = 1, UTLblLock = 0, ARLblLock = 0, AltLock = 1 "
                                              "WHERE ReqNo = 1")));
    }
    // The approved label screen with request 1 and 14 labels typed: seven rows, the last at the
    // paper's foot, which the inkjet cannot reach (its 16.9 mm bottom).
    ARLblPrn* approvedSheetOf14()
    {
        auto* a = openForm<ARLblPrn>(QStringLiteral("ARLBLENT"), QStringLiteral("PH"));
        if (!a)
            return nullptr;
        activate(a, rowOf(a, 1));
        typeCount(a, QStringLiteral("14"));
        return a;
    }

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        registerQcRequestScreens();
        catchSheets();
        // Before any printer is looked up; a user's own default printer is not this test's.
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
        if (!PrintQueue::installed())
            return;
        QVERIFY2(cups.start(), qPrintable(cups.error()));
        QVERIFY2(cups.addQueue(kLaserQueue, QStringLiteral("UnequalMargins.ppd"), QStringLiteral("A4")), qPrintable(cups.error()));
        QVERIFY2(cups.addQueue(kInkjetQueue, QStringLiteral("InkjetMargins.ppd"), QStringLiteral("A4")), qPrintable(cups.error()));
    }
    void init()
    {
        Msg::clearShown();
        printed().clear();
        if (!PrintQueue::cupsd().isEmpty())
            QVERIFY2(cups.setDefault(kLaserQueue), qPrintable(cups.error()));
    }
    void cleanup()
    {
        closeScreens();
        catchSheets();
    }

    // Both screens are registered, so their menu items enable, and open through the chooser's mode words.
    void screensAreRegistered()
    {
        QVERIFY(Screens::available(QStringLiteral("QuaLblPrn")));
        QVERIFY(Screens::available(QStringLiteral("UTLblPrn")));
        QVERIFY(Screens::available(QStringLiteral("ARLblPrn")));
        QCOMPARE(chooserRoute(QStringLiteral("ARLBLENT"))->targetForm, QStringLiteral("ARLblPrn"));
        QCOMPARE(chooserRoute(QStringLiteral("QLBLENT2018"))->targetForm, QStringLiteral("QuaLblPrn"));
        QCOMPARE(chooserRoute(QStringLiteral("UTLBLENT"))->targetForm, QStringLiteral("UTLblPrn"));
    }

    // The store keeper prints quarantine labels for a request, reprints two with a reason through
    // Modify, then quality control prints the under-test labels: the quarantine list is empty
    // afterwards and the request is under test.
    void quarantineThenUnderTest_data() { addBackendRows(); }
    void quarantineThenUnderTest()
    {
        if (!PrintQueue::installed())
            QSKIP("no CUPS server (cupsd) on this machine");
        QFETCH(QString, backend);
        Plant plant(backend);
        auto* q = openForm<QuaLblPrn>(QStringLiteral("QLBLENT2018"), QStringLiteral("PH"));
        QVERIFY(q);
        QVERIFY(QTest::qWaitForWindowActive(q));
        QCOMPARE(q->windowTitle(), QStringLiteral("Quarantine Label Print - PHARMA"));
        QCOMPARE(q->LblDisplay->text(), QStringLiteral("List of material pending for quarantine label printing"));
        const QSize least = q->minimumSizeHint();
        QVERIFY2(least.width() <= 1280 && least.height() <= 760, qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
        QCOMPARE(q->listed().size(), 2);
        QCOMPARE(q->OGrid->lineCount(), 2);
        QCOMPARE(q->OGrid->linesModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("T.R.No."));

        // Print with nothing chosen.
        QTest::mouseClick(q->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), kNoRequestChosenMessage);

        activate(q, rowOf(q, 1));
        QCOMPARE(q->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        QCOMPARE(q->TxtName->text(), QStringLiteral("ACME CHEMICALS"));
        QCOMPARE(q->CmbMfg->currentText(), QStringLiteral("ALPHA MFG"));
        QCOMPARE(q->TxtQty->text(), QStringLiteral("50.0"));
        QCOMPARE(q->TxtCPPrnDes->text(), QStringLiteral("2 DRUMS"));
        QCOMPARE(q->TxtLblReq->text(), QStringLiteral("2"));
        QCOMPARE(q->TxtLblPrinted->text(), QStringLiteral("0"));
        QCOMPARE(q->TxtLblPrn->text(), QStringLiteral("2"));
        QCOMPARE(QApplication::focusWidget(), q->TxtLblPrn);
        QVERIFY(q->CmdSave->isEnabled());
        QVERIFY(!q->CmdModify->isEnabled());

        // The count box takes digits only; a count of 0 prints nothing and records nothing.
        typeCount(q, QStringLiteral("x0"));
        QCOMPARE(q->TxtLblPrn->text(), QStringLiteral("0"));
        QTest::mouseClick(q->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), kLabelCountMessage);
        QVERIFY(printed().isEmpty());
        QCOMPARE(plant.log(1).value(QStringLiteral("qlblprnc")).toInt(), 0);

        typeCount(q, QStringLiteral("6"));
        QTest::keyClick(q->TxtLblPrn, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), q->CmdSave);
        QTest::mouseClick(q->CmdSave, Qt::LeftButton);
        QCOMPARE(printed().size(), 1);
        QCOMPARE(printed()[0].form, QStringLiteral("QuaLblPrn"));
        QCOMPARE(int(printed()[0].pages.join(QString()).count(QStringLiteral("CITRIC ACID"))), 6);
        QCOMPARE(int(printed()[0].pages.join(QString()).count(QStringLiteral("QUARANTINE"))), 8);
        QVERIFY(printed()[0].pages[0].contains(QStringLiteral("PLOT 12 MIDC PUNE")));
        QCOMPARE(plant.log(1).value(QStringLiteral("qlblprn")).toInt(), 6);
        // The screen is empty again; the request stays listed with its print.
        QVERIFY(q->TxtPCode->text().isEmpty());
        QCOMPARE(q->listed().size(), 2);
        const int row = rowOf(q, 1);
        QCOMPARE(q->OGrid->cell(row, q->OGrid->columnCount() - 3), QStringLiteral("6"));

        // A printed request is reprinted through Modify, with a reason.
        activate(q, row);
        QCOMPARE(q->TxtLblPrinted->text(), QStringLiteral("6"));
        QVERIFY(q->TxtRemark->toPlainText().startsWith(QStringLiteral("6 Label print on ")));
        QVERIFY(!q->CmdSave->isEnabled());
        QVERIFY(q->CmdModify->isEnabled());
        QVERIFY(q->TxtRePrint->isReadOnly());
        QTest::mouseClick(q->CmdModify, Qt::LeftButton);
        QVERIFY(!q->TxtRePrint->isReadOnly());
        QVERIFY(q->CmdSave->isEnabled());
        typeCount(q, QStringLiteral("2"));
        QTest::mouseClick(q->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), kReprintReasonMessage);
        QCOMPARE(QApplication::focusWidget(), q->TxtRePrint);
        QCOMPARE(printed().size(), 1);
        QTest::keyClicks(q->TxtRePrint, QStringLiteral("Labels wet"));
        QTest::keyClick(q->TxtRePrint, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), q->CmdSave);
        QTest::mouseClick(q->CmdSave, Qt::LeftButton);
        QCOMPARE(printed().size(), 2);
        QVariantMap log = plant.log(1);
        QCOMPARE(log.value(QStringLiteral("qlblprn")).toInt(), 8);
        QCOMPARE(log.value(QStringLiteral("qlblprnc")).toInt(), 2);
        QVERIFY(log.value(QStringLiteral("qlblrpremark")).toString().endsWith(QStringLiteral("\r\n Reason : Labels wet")));

        // Quality control prints the under-test labels.
        auto* ut = openForm<UTLblPrn>(QStringLiteral("UTLBLENT"), QStringLiteral("PH"));
        QVERIFY(ut);
        QCOMPARE(ut->windowTitle(), QStringLiteral("Under Test Label Print - PHARMA"));
        QCOMPARE(ut->LblDisplay->text(), QStringLiteral("List of material pending for under test label printing"));
        QCOMPARE(ut->LblD->text(), QStringLiteral("P\nH"));
        QCOMPARE(ut->OGrid->linesModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Req.No."));
        QCOMPARE(ut->listed().size(), 2);
        activate(ut, rowOf(ut, 1));
        QCOMPARE(ut->TxtLblPrinted->text(), QStringLiteral("0"));
        QCOMPARE(ut->LblR->text(), QStringLiteral("R\nM"));
        typeCount(ut, QStringLiteral("3"));
        QTest::mouseClick(ut->CmdSave, Qt::LeftButton);
        for (const Msg::Shown& m : Msg::shown())
            QVERIFY2(!m.text.contains(QStringLiteral("Print all the same?")), qPrintable(m.text));
        QCOMPARE(printed().size(), 3);
        QCOMPARE(printed()[2].form, QStringLiteral("UTLblPrn"));
        QCOMPARE(int(printed()[2].pages.join(QString()).count(QStringLiteral("CITRIC ACID"))), 3);
        QCOMPARE(int(printed()[2].pages.join(QString()).count(QStringLiteral("STORES"))), 3);
        log = plant.log(1);
        QCOMPARE(log.value(QStringLiteral("utlblprn")).toInt(), 3);
        QCOMPARE(log.value(QStringLiteral("qlbllock")).toInt(), 1);
        QCOMPARE(plant.db().scalar(QStringLiteral("SELECT matstatus FROM testreqgen WHERE reqno = 1")).toString(),
                 kStatusUnderTest);

        // The quarantine screen still shows the request from its old list: its print is refused and
        // nothing is printed; the list is filled again without it.
        activate(q, rowOf(q, 1));
        QTest::mouseClick(q->CmdModify, Qt::LeftButton);
        QTest::keyClicks(q->TxtRePrint, QStringLiteral("one more"));
        QTest::mouseClick(q->CmdSave, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), familyClosedMessage(labelFamily(LabelFamily::Quarantine)));
        QCOMPARE(printed().size(), 3);
        QCOMPARE(plant.log(1).value(QStringLiteral("qlblprn")).toInt(), 8);
        QCOMPARE(q->listed().size(), 1);
        QCOMPARE(q->listed()[0].request.requestNo, 2);

        // The print date must lie in the financial year; the box keeps the date it held (no date
        // nobody entered, such as the server's today, takes its place).
        activate(q, 0);
        const QDate outside(financialYearOf(QDate::currentDate()).left(4).toInt() - 1, 12, 31);
        q->DtpPrnDt->setDate(outside);
        QTest::mouseClick(q->CmdSave, Qt::LeftButton);
        const int first = financialYearOf(QDate::currentDate()).left(4).toInt();
        QCOMPARE(Msg::lastText(), outsideYearMessage(QDate(first, 4, 1), QDate(first + 1, 3, 31)));
        QCOMPARE(q->DtpPrnDt->date(), outside);
        QCOMPARE(printed().size(), 3);

        // Closing always asks.
        Msg::queueReplies({false});
        q->close();
        QVERIFY(q->isVisible());
        QCOMPARE(Msg::lastText(), QStringLiteral("Are You Sure, Entry is Loaded..."));
    }

    // After the release quality control labels the containers: the list offers the approved lot
    // beside the rejected one (a decided lot not yet released waits); the labels carry the report's
    // number and dates and the printing user; a reprint goes through Modify with its reason; New
    // keeps the report fields of the last chosen lot.
    // A request never printed shows the server's date in the list, not this workstation's: on a
    // server whose date is a day off it.
    void anUnprintedRequestShowsTheServersDate()
    {
        if (!backends().contains(QStringLiteral("postgres")))
            QSKIP("no server to test on");
        Plant plant(QStringLiteral("postgres"));
        QVERIFY(reopenWithServerDateOff(plant.firm));
        auto* q = openForm<QuaLblPrn>(QStringLiteral("QLBLENT2018"), QStringLiteral("PH"));
        QVERIFY(q);
        QCOMPARE(q->OGrid->lineCount(), 2);
        const QString today = formatDate(plant.db().serverNow().date());
        for (int row = 0; row < 2; ++row)
            QCOMPARE(q->OGrid->cell(row, q->OGrid->columnCount() - 2), today);
    }

    void approvedAndRejectedLabels_data() { addBackendRows(); }
    void approvedAndRejectedLabels()
    {
        if (!PrintQueue::installed())
            QSKIP("no CUPS server (cupsd) on this machine");
        QFETCH(QString, backend);
        Plant plant(backend);
        const QDate arDay = QDate::currentDate();
        const QDate retest = arDay.addYears(1);
        const auto decide = [&](int reqNo, const QString& status, const QString& arNo, bool released) {
            TRY_DB(plant.db().exec(QStringLiteral("UPDATE testreqgen SET matstatus = ?, arno = ?, ardt = ?, arretestdt = ? "
                                                  "WHERE reqno = ?"),
                                   {status, arNo, dateParam(arDay), dateParam(retest), reqNo}));
            if (released)
                TRY_DB(plant.db().exec(QStringLiteral("UPDATE lblprn SET QLblLock = 1, UTLblLock = 1, ARLblLock = 0, "
                                                      "AltLock = 1 WHERE ReqNo = ?"),
                                       {reqNo}));
        };
        decide(1, kStatusApproved, QStringLiteral("RM/240001"), true);
        decide(2, kStatusRejected, QStringLiteral("RM/240002"), false);

        logInUser(QStringLiteral("ANIL"), QStringLiteral("USER_LVL_1"));
        auto* a = openForm<ARLblPrn>(QStringLiteral("ARLBLENT"), QStringLiteral("PH"));
        QVERIFY(a);
        QVERIFY(QTest::qWaitForWindowActive(a));
        QCOMPARE(a->windowTitle(), QStringLiteral("Approved / Rejected Label Printing - PHARMA"));
        QCOMPARE(a->LblDisplay->text(), QStringLiteral("List of material pending for approveed/rejected label printing"));
        QCOMPARE(a->listed().size(), 1); // the rejected lot is not released yet
        decide(2, kStatusRejected, QStringLiteral("RM/240002"), true);
        QTest::mouseClick(a->CmdList, Qt::LeftButton);
        QCOMPARE(a->listed().size(), 2);
        QCOMPARE(a->OGrid->linesModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("A.R.No."));
        QCOMPARE(a->OGrid->cell(rowOf(a, 2), 1), QStringLiteral("RM/240002"));
        QCOMPARE(a->OGrid->cell(rowOf(a, 2), 3), retest.toString(QStringLiteral("dd/MM/yyyy")));

        activate(a, rowOf(a, 1));
        QCOMPARE(a->LblARNo->text(), QStringLiteral("RM/240001"));
        QCOMPARE(a->DtpARDt->date(), arDay);
        QCOMPARE(a->DtpReTestDt->date(), retest);
        QCOMPARE(QApplication::focusWidget(), a->TxtLblPrn);
        typeCount(a, QStringLiteral("3"));
        QTest::mouseClick(a->CmdSave, Qt::LeftButton);
        QCOMPARE(printed().size(), 1);
        QCOMPARE(printed()[0].form, QStringLiteral("ARLblPrn"));
        const QString sheet = printed()[0].pages.join(QLatin1Char(' '));
        for (const QString& value : {QStringLiteral("CITRIC ACID"), QStringLiteral("RM/240001"), QStringLiteral("ANIL"),
                                     QStringLiteral("50.0 KG(2 DRUMS)"), QStringLiteral("B1"), QStringLiteral("01/2025"),
                                     QStringLiteral("12/2028"), arDay.toString(QStringLiteral("dd/MM/yyyy")),
                                     retest.toString(QStringLiteral("dd/MM/yyyy"))})
            QVERIFY2(int(sheet.count(value)) == 3, qPrintable(value));
        QVariantMap log = plant.log(1);
        QCOMPARE(log.value(QStringLiteral("arlblprn")).toInt(), 3);
        QCOMPARE(log.value(QStringLiteral("arlblprnc")).toInt(), 1);
        QCOMPARE(log.value(QStringLiteral("utlbllock")).toInt(), 1);
        // New leaves the report fields of the last chosen lot.
        QVERIFY(a->TxtPCode->text().isEmpty());
        QCOMPARE(a->LblARNo->text(), QStringLiteral("RM/240001"));
        QCOMPARE(a->DtpReTestDt->date(), retest);

        // The rejected lot's labels; then the approved lot again as a reprint with a reason.
        activate(a, rowOf(a, 2));
        QCOMPARE(a->LblARNo->text(), QStringLiteral("RM/240002"));
        QTest::mouseClick(a->CmdSave, Qt::LeftButton);
        QCOMPARE(printed().size(), 2);
        QCOMPARE(int(printed()[1].pages.join(QLatin1Char(' ')).count(QStringLiteral("RM/240002"))), 2);
        activate(a, rowOf(a, 1));
        QVERIFY(!a->CmdSave->isEnabled());
        QTest::mouseClick(a->CmdModify, Qt::LeftButton);
        typeCount(a, QStringLiteral("1"));
        QTest::keyClicks(a->TxtRePrint, QStringLiteral("Torn"));
        QTest::mouseClick(a->CmdSave, Qt::LeftButton);
        QCOMPARE(printed().size(), 3);
        log = plant.log(1);
        QCOMPARE(log.value(QStringLiteral("arlblprn")).toInt(), 4);
        QCOMPARE(log.value(QStringLiteral("arlblprnc")).toInt(), 2);
        QVERIFY(log.value(QStringLiteral("arlblrpremark")).toString().endsWith(QStringLiteral("\r\n Reason : Torn")));
        QCOMPARE(a->listed().size(), 2); // nothing closes the family: reprints stay possible
    }

    // A print refused before it prints records nothing (log, locks, status) and says so, and the
    // screen keeps the request and count: the print dialog cancelled; the inkjet chosen in it and No
    // to the question on the fields it cannot reach; "Print to File" into a folder that refuses new
    // files (no file is left).
    void refusedPrintRecordsNothing_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("refusal");
        for (const QString& b : backends())
            for (const char* refusal : {"cancel", "no to the question", "unwritable file"})
                QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(refusal))) << b << QString::fromLatin1(refusal);
    }
    void refusedPrintRecordsNothing()
    {
        if (!PrintQueue::installed())
            QSKIP("no CUPS server (cupsd) on this machine");
        QFETCH(QString, backend);
        QFETCH(QString, refusal);
        Plant plant(backend);
        const QString status = QStringLiteral("SELECT matstatus FROM testreqgen WHERE reqno = 1");
        approveRequest1(plant);
        auto* a = approvedSheetOf14();
        QVERIFY(a);
        const QVariantMap before = plant.log(1);
        const QVariant statusBefore = plant.db().scalar(status);
        const QString folder = home.path() + QStringLiteral("/readonly");
        QVERIFY(QDir().mkpath(folder));
        UnwritableFolder unwritable(folder);
        if (refusal == QStringLiteral("unwritable file") && !unwritable.held())
            QSKIP("No folder can be made to refuse new files here.");
        const QString pdf = folder + QStringLiteral("/labels.pdf");
        const int dialogsBefore = dialogs.shown();
        Msg::clearShown();
        if (refusal == QStringLiteral("cancel")) {
            dialogs.queue(PrintDialogAnswers::cancel());
        } else if (refusal == QStringLiteral("no to the question")) {
            dialogs.queue(PrintDialogAnswers::printer(kInkjetQueue)); // the default is the laser
            Msg::queueReplies({false});
        } else {
            dialogs.queue(PrintDialogAnswers::file(pdf));
        }
        QTest::mouseClick(a->CmdSave, Qt::LeftButton);
        QCOMPARE(dialogs.shown(), dialogsBefore + 1);
        const QList<Msg::Shown> shown = Msg::shown();
        QCOMPARE(shown.size(), refusal == QStringLiteral("no to the question") ? 2 : 1);
        if (shown.size() == 2)
            QVERIFY2(shown[0].text.contains(kInkjetQueue) && shown[0].text.contains(QStringLiteral("Print all the same?")) &&
                         shown[0].text.contains(QStringLiteral("on page 1")),
                     qPrintable(shown[0].text));
        const QString said = shown.last().text;
        QVERIFY2(said.startsWith(QStringLiteral("Nothing was printed")) && said.contains(kLabelsNotRecordedMessage),
                 qPrintable(said));
        if (refusal == QStringLiteral("unwritable file"))
            QVERIFY2(said.contains(QDir::toNativeSeparators(pdf)) && said.contains(QStringLiteral("cannot be written")),
                     qPrintable(said));
        QVERIFY(printed().isEmpty());
        QVERIFY(!QFileInfo::exists(pdf));
        QCOMPARE(plant.log(1), before);
        QCOMPARE(plant.db().scalar(status), statusBefore);
        QCOMPARE(a->TxtLblPrn->text(), QStringLiteral("14"));
        QCOMPARE(a->TxtIName->text(), QStringLiteral("CITRIC ACID"));
        QVERIFY(!a->findChild<QPrintPreviewDialog*>(a->sheetName()));
    }

    // Yes to the question for the queue chosen in the print dialog records the run once; the
    // preview's Print then prints on that queue at once, without a dialog or the question again. A
    // reprint into a PDF file keeps its reason, and the file is written by the preview's Print (the
    // check before the run leaves none behind).
    void chosenPrinterPrintsFromPreview_data() { addBackendRows(); }
    void chosenPrinterPrintsFromPreview()
    {
        if (!PrintQueue::installed())
            QSKIP("no CUPS server (cupsd) on this machine");
        QFETCH(QString, backend);
        Plant plant(backend);
        approveRequest1(plant);
        auto* a = approvedSheetOf14();
        QVERIFY(a);
        LabelPrintForm::setSheetViewer({});
        // The run records every label: the dialog offers no range of pages.
        bool rangeOffered = true;
        dialogs.queue([&rangeOffered](QPrintDialog* d) {
            rangeOffered = d->testOption(QAbstractPrintDialog::PrintPageRange);
            PrintDialogAnswers::printer(kInkjetQueue)(d);
        });
        const int dialogsBefore = dialogs.shown();
        Msg::clearShown();
        Msg::queueReplies({true});
        QTest::mouseClick(a->CmdSave, Qt::LeftButton);
        QCOMPARE(dialogs.shown(), dialogsBefore + 1);
        QVERIFY(!rangeOffered);
        QVERIFY2(Msg::shown().size() == 1, qPrintable(Msg::lastText()));
        QVariantMap log = plant.log(1);
        QCOMPARE(log.value(QStringLiteral("arlblprn")).toInt(), 14);
        QCOMPARE(log.value(QStringLiteral("arlblprnc")).toInt(), 1);
        QCOMPARE(log.value(QStringLiteral("utlbllock")).toInt(), 1);
        auto* preview = a->findChild<QPrintPreviewDialog*>(a->sheetName());
        QVERIFY(preview);
        QCOMPARE(preview->printer()->printerName(), kInkjetQueue);
        // The sheet cannot be turned or set up again once the run is recorded on this printer's reach.
        for (QToolBar* bar : preview->findChildren<QToolBar*>())
            for (QAction* action : bar->actions())
                if (action->text() == QPrintPreviewDialog::tr("Landscape") || action->text() == QPrintPreviewDialog::tr("Page setup"))
                    QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QAction* print = previewPrintAction(preview);
        QVERIFY(print);
        print->trigger();
        QCOMPARE(dialogs.shown(), dialogsBefore + 1);
        QCOMPARE(Msg::shown().size(), 1);
        QVERIFY2(cups.takePrinted(kInkjetQueue, home.path() + QStringLiteral("/inkjet.pdf")), qPrintable(cups.error()));
        QCOMPARE(pdfImages(home.path() + QStringLiteral("/inkjet.pdf"), 20).size(), 1);
        QCOMPARE(plant.log(1), log);
        delete preview;

        const QString pdf = home.path() + QStringLiteral("/labels/reprint-%1.pdf").arg(backend);
        QVERIFY(QDir().mkpath(QFileInfo(pdf).absolutePath()));
        activate(a, rowOf(a, 1));
        QTest::mouseClick(a->CmdModify, Qt::LeftButton);
        typeCount(a, QStringLiteral("2"));
        QTest::keyClicks(a->TxtRePrint, QStringLiteral("Torn"));
        dialogs.queue(PrintDialogAnswers::file(pdf));
        Msg::clearShown();
        QTest::mouseClick(a->CmdSave, Qt::LeftButton);
        QCOMPARE(dialogs.shown(), dialogsBefore + 2);
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        QVERIFY(!QFileInfo::exists(pdf));
        log = plant.log(1);
        QCOMPARE(log.value(QStringLiteral("arlblprn")).toInt(), 16);
        QCOMPARE(log.value(QStringLiteral("arlblprnc")).toInt(), 2);
        QVERIFY(log.value(QStringLiteral("arlblrpremark")).toString().endsWith(QStringLiteral("\r\n Reason : Torn")));
        preview = a->findChild<QPrintPreviewDialog*>(a->sheetName());
        QVERIFY(preview);
        QCOMPARE(preview->printer()->outputFileName(), pdf);
        print = previewPrintAction(preview);
        QVERIFY(print);
        print->trigger();
        QCOMPARE(dialogs.shown(), dialogsBefore + 2);
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        QCOMPARE(int(pdfPages(pdf).join(QLatin1Char(' ')).count(QStringLiteral("RM/240001"))), 2);
    }
};

QTEST_MAIN(TstLabelForms)
#include "tst_label_forms.moc"
