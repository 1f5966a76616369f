// A keyboard user's road through screens inside the main window on a 1280x800 display: Enter on a
// focused button presses it, an Alt+letter that pressed a button leaves the keyboard in the screen
// (the menu bar does not take it), Enter passes over a box locked for the user, and the batch
// record's requirement grid shows its columns beside the header fields.
#include "DateEntry.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "catalog/Users.h"
#include "Display1280.h"
#include "catalog/LoginYear.h"
#include "frame/FrameScreens.h"
#include "frame/LineGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/TarexMDI.h"
#include "issue/IssueScreens.h"
#include "issue/PlntSaleBill.h"
#include "masters/MasterScreens.h"
#include "qc_analysis/AnalyticalTestReport.h"
#include "qc_analysis/QcAnalysisScreens.h"
#include "qc_requests/QcRequestScreens.h"
#include "receipt/ReceiptScreens.h"
#include "reports/LedgerScreens.h"
#include "reports/ReportScreens.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <map>

using namespace tarex;
using namespace tarex::test;

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(focused(), Qt::Key(key), mods); }

// The menu bar has taken the keyboard: it holds the cursor, or one of its headings is marked or open.
bool menuBarHasKeys(TarexMDI* mdi)
{
    QMenuBar* bar = mdi->menuBar();
    return focused() == bar || bar->activeAction() != nullptr || QApplication::activePopupWidget() != nullptr;
}

// The screen opened by the main window's menu item.
QWidget* openByMenu(const QString& caption, const QString& form)
{
    TarexMDI::existing()->trigger(caption);
    QCoreApplication::processEvents();
    QWidget* w = Screens::openInstance(form);
    if (w && !QTest::qWaitForWindowActive(w->window()))
        qWarning("%s did not become the active window", qPrintable(form));
    return w;
}

} // namespace

class TstScreenKeys : public QObject {
    Q_OBJECT
    TempHome home;
    std::map<QString, std::unique_ptr<RegisteredFirm>> firms;

    // The session on the back end's firm, whose catalog holds the standard stock road (made once).
    void useFirm(const QString& backend)
    {
        auto& firm = firms[backend];
        Session& s = session();
        s.catalogDb.reset();
        if (!firm) {
            firm = std::make_unique<RegisteredFirm>(backend);
            roadSession(*firm, QStringLiteral("PH"));
        } else {
            s.catalogDb = firm->openCatalog();
        }
        logInUser(QStringLiteral("STORES"), QStringLiteral("SOFTADMIN"));
        s.allRights = true;
        TarexMDI::instance()->applySession();
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 800));
        Msg::setScripted(true);
        registerFrameScreens();
        registerMasterScreens();
        registerReceiptScreens();
        registerQcRequestScreens();
        registerQcAnalysisScreens();
        registerIssueScreens();
        registerReportScreens();
        TarexMDI* mdi = TarexMDI::instance();
        mdi->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(mdi));
    }
    void cleanup()
    {
        Screens::closeAll();
        for (QMdiSubWindow* sub : TarexMDI::existing()->mdiArea()->subWindowList())
            delete sub;
        settle();
    }
    void cleanupTestCase()
    {
        delete TarexMDI::existing();
        settle();
        session().catalogDb.reset();
        firms.clear();
    }

    void keys_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("road");
        for (const QString& b : backends())
            for (const char* road : {"ledger: Enter on Show builds it", "bin card: Enter on Show builds it",
                                     "stock statement: Alt+S, then Alt+C closes it",
                                     "stock as on date: Alt+S, then Alt+C closes it",
                                     "analytical report: the analyst's Enter reaches the remark",
                                     "batch record: the requirement grid shows its columns"})
                QTest::newRow(qPrintable(b + QStringLiteral(" ") + QLatin1String(road))) << b << QString::fromLatin1(road);
    }
    void keys()
    {
        QFETCH(QString, backend);
        QFETCH(QString, road);
        TRY_DB(useFirm(backend));
        TarexMDI* mdi = TarexMDI::existing();
        Msg::clearShown();

        if (road.startsWith(QLatin1String("ledger")) || road.startsWith(QLatin1String("bin card"))) {
            const bool ledger = road.startsWith(QLatin1String("ledger"));
            auto* f = qobject_cast<LedgerScreen*>(openByMenu(ledger ? QStringLiteral("RM/PM Material Ledger") : QStringLiteral("Bin Card"),
                                                             ledger ? QStringLiteral("PlntItemLedger") : QStringLiteral("BinCard")));
            QVERIFY(f);
            f->dtpfrom->setDate(QDate(2024, 4, 1));
            f->dtpto->setDate(QDate(2025, 3, 31));
            f->TxtICode->setFocus();
            QTest::keyClicks(f->TxtICode, QStringLiteral("RM0001"));
            press(Qt::Key_Return);
            QCOMPARE(focused(), f->CmdShow); // Enter in the material box only moves to Show
            QVERIFY(f->result().lines.isEmpty());
            press(Qt::Key_Return);
            QVERIFY2(!f->result().lines.isEmpty(), qPrintable(Msg::lastText()));
            QCOMPARE(f->result().closing, 93.0); // B1 24.5, its re-tested lot 19 and B2 49.5
            // Every A.R. number shows whole on one line of its column (a re-tested lot's too).
            auto* grid = f->findChild<QTableView*>(QStringLiteral("PGrid"));
            QVERIFY(grid);
            int arColumn = -1;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (grid->model()->headerData(c, Qt::Horizontal).toString().startsWith(QLatin1String("A.R.")))
                    arColumn = c;
            QVERIFY(arColumn >= 0);
            int numbers = 0;
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                const QString ar = grid->model()->index(r, arColumn).data().toString();
                if (!ar.contains(QLatin1Char('/')))
                    continue;
                ++numbers;
                QVERIFY2(grid->fontMetrics().horizontalAdvance(ar) + 8 <= grid->columnWidth(arColumn),
                         qPrintable(QStringLiteral("%1 in %2").arg(ar).arg(grid->columnWidth(arColumn))));
            }
            QVERIFY(numbers > 0);
            return;
        }

        if (road.contains(QLatin1String("Alt+S"))) {
            const bool statement = road.startsWith(QLatin1String("stock statement"));
            QPointer<QWidget> f = openByMenu(statement ? QStringLiteral("Stock Statement New") : QStringLiteral("Stock As on Date"),
                                            statement ? QStringLiteral("StockStatement") : QStringLiteral("PlntStockAsOnDt"));
            QVERIFY(f);
            QVERIFY(subWindowOf(f)); // inside the main window
            auto* show = f->findChild<QPushButton*>(QStringLiteral("CmdShow"));
            QVERIFY(show);
            QVERIFY(!menuBarHasKeys(mdi));
            int shown = 0;
            connect(show, &QPushButton::clicked, f, [&shown] { ++shown; });
            press(Qt::Key_S, Qt::AltModifier);
            QCOMPARE(shown, 1);
            QVERIFY2(!menuBarHasKeys(mdi), "the menu bar took the keyboard after Alt+S");
            QVERIFY2(f->isAncestorOf(focused()), qPrintable(focused() ? QString::fromLatin1(focused()->metaObject()->className()) + QLatin1Char(' ') + focused()->objectName() : QStringLiteral("none")));
            press(Qt::Key_Down); // in the screen: no menu opens
            QVERIFY2(!menuBarHasKeys(mdi), "Down opened a menu");
            press(Qt::Key_C, Qt::AltModifier);
            settle();
            QVERIFY2(!f || !f->isVisible(), "Alt+C did not close the screen");
            return;
        }

        if (road.startsWith(QLatin1String("analytical report"))) {
            logInUser(QStringLiteral("STORES"), kLevelUser1); // the analyst: the status is not his
            auto* f = qobject_cast<AnalyticalTestReport*>(
                openByMenu(QStringLiteral("Analytical Test Report Entry"), QStringLiteral("AnalyticalTestReport")));
            QVERIFY2(f, qPrintable(Msg::lastText()));
            QVERIFY(!f->CmbMatSta->isEnabled());
            f->ChkReTest->setChecked(true);
            f->DtpReTestDt->setFocus();
            QVERIFY(f->DtpReTestDt->hasFocus() || f->DtpReTestDt->isAncestorOf(focused()));
            press(Qt::Key_Return);
            QCOMPARE(focused(), static_cast<QWidget*>(f->TxtRem));
            return;
        }

        // The batch record at 1280x800: the grid shows its material and required quantity whole, and
        // the screen needs no sideways scrolling for it.
        auto* f = qobject_cast<PlntSaleBill*>(openByMenu(QStringLiteral("Batch Manufacturing Record"), QStringLiteral("PlntSaleBill")));
        QVERIFY2(f, qPrintable(Msg::lastText()));
        QTest::qWait(20);
        int columns = 0;
        for (int c = 0; c < f->ReqGrid->columnCount(); ++c)
            if (!f->ReqGrid->isColumnHidden(c))
                columns += f->ReqGrid->columnWidth(c);
        QVERIFY2(f->ReqGrid->viewport()->width() >= columns,
                 qPrintable(QStringLiteral("%1 of %2").arg(f->ReqGrid->viewport()->width()).arg(columns)));
        for (QWidget* p = f->parentWidget(); p; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p))
                QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    }

    // A login year ahead of the computer's date (a year opened in December for the April to come):
    // every report screen opens on a period inside the year, and a last day of the year typed into
    // To, as a user types it over the selected box, is taken; a day outside the year is refused.
    void reportPeriods_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("form");
        for (const QString& b : backends())
            for (const char* form : {"PlntItemLedger", "BinCard", "StockStatement", "PlntStkStm", "GoodsReceiptReg",
                                     "GoodsReturnReg", "PlntPurchaseReg", "PlntPartyPurchaseReg"})
                QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(form))) << b << QString::fromLatin1(form);
    }
    void reportPeriods()
    {
        QFETCH(QString, backend);
        QFETCH(QString, form);
        TRY_DB(useFirm(backend));
        Msg::clearShown();
        Session& s = session();
        const QString keptYear = s.curYear, keptCode = s.yearCode;
        auto restore = qScopeGuard([&] {
            s.curYear = keptYear;
            s.yearCode = keptCode;
        });
        const QDate today = s.serverNow().date();
        const int first = financialYearOf(today).left(4).toInt() + 1;
        s.curYear = QStringLiteral("%1-%2").arg(first).arg(first + 1);
        s.yearCode = yearCodeOf(s.curYear);
        const QDate yearFirst(first, 4, 1), yearLast(first + 1, 3, 31);
        QVERIFY(today < yearFirst);

        QWidget* f = Screens::instance(form);
        QVERIFY(f);
        QVERIFY(Screens::showAsChild(f, true));
        QVERIFY(QTest::qWaitForWindowActive(f->window()));
        auto* from = f->findChild<QDateEdit*>(QStringLiteral("dtpfrom"));
        auto* to = f->findChild<QDateEdit*>(QStringLiteral("dtpto"));
        QVERIFY(from && to);
        QCOMPARE(from->date(), yearFirst);
        QCOMPARE(to->date(), yearLast);

        to->setFocus();
        QTest::keyClicks(focused(), QStringLiteral("15/06/%1").arg(first));
        press(Qt::Key_Tab);
        QCOMPARE(to->date(), QDate(first, 6, 15));
        from->setFocus();
        QTest::keyClicks(focused(), QStringLiteral("02/04/%1").arg(first));
        press(Qt::Key_Tab);
        QCOMPARE(from->date(), QDate(first, 4, 2));
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        // A day outside the year is refused, naming the year's first and last day; To keeps its date.
        to->setFocus();
        QTest::keyClicks(focused(), QStringLiteral("15/06/%1").arg(first + 3));
        press(Qt::Key_Tab);
        QCOMPARE(to->date(), QDate(first, 6, 15));
        QCOMPARE(Msg::lastText(), QStringLiteral("\"15/06/%1\" lies outside the login year %2: enter a date from %3 to %4. "
                                                 "The date stays %5.")
                                      .arg(first + 3)
                                      .arg(s.curYear, formatDate(yearFirst), formatDate(yearLast),
                                           formatDate(QDate(first, 6, 15))));
        // A date stepped outside the year and Show pressed by its access key, the cursor still in the
        // box: the report is refused the same way, and nothing is read.
        Msg::clearShown();
        auto* show = f->findChild<QPushButton*>(QStringLiteral("CmdShow"));
        QVERIFY(show);
        to->setFocus();
        to->setDate(QDate(first + 3, 6, 15));
        QTest::keyClick(focused(), Qt::Key_S, Qt::AltModifier);
        QCOMPARE(Msg::lastText(), QStringLiteral("\"15/06/%1\" lies outside the login year %2: enter a date from %3 to %4.")
                                      .arg(first + 3)
                                      .arg(s.curYear, formatDate(yearFirst), formatDate(yearLast)));
        QVERIFY(to->hasFocus() || to->isAncestorOf(QApplication::focusWidget()));

        // Show pressed by its access key with a date outside the year half typed: the typing is
        // refused quoting it, and nothing is read.
        Msg::clearShown();
        to->setDate(QDate(first, 6, 15));
        int shown = 0;
        connect(show, &QPushButton::clicked, f, [&shown] { ++shown; });
        to->setFocus();
        QTest::keyClicks(focused(), QStringLiteral("15/06/%1").arg(first + 3));
        QTest::keyClick(focused(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(Msg::shown().size(), 1);
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("\"15/06/%1\" lies outside the login year").arg(first + 3)),
                 qPrintable(Msg::lastText()));
        QCOMPARE(shown, 0);
        QCOMPARE(to->date(), QDate(first, 6, 15));
    }

    // One table of entries, by every route a text reaches a date box, on a document screen's voucher
    // date and a report's period: each is taken exactly or refused quoting all of it, the earlier
    // date kept; a voucher date outside the year the screen refuses gives way to the earlier one.
    void dateEntries_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("row");
        const QList<DateEntry> rows = tarex::test::dateEntries(2024);
        for (const char* form : {"PlntOtherIssue", "StockStatement"})
            for (int i = 0; i < rows.size(); ++i)
                QTest::newRow(qPrintable(QLatin1String(form) + QLatin1Char(' ') + QLatin1String(rows[i].name)))
                    << QString::fromLatin1(form) << i;
    }
    void dateEntries()
    {
        QFETCH(QString, form);
        QFETCH(int, row);
        TRY_DB(useFirm(QStringLiteral("sqlite")));
        QCOMPARE(session().curYear, QStringLiteral("2024-2025"));
        const DateEntry e = tarex::test::dateEntries(2024).at(row);
        QWidget* f = Screens::instance(form);
        QVERIFY(f);
        QVERIFY(Screens::showAsChild(f, true));
        QVERIFY(QTest::qWaitForWindowActive(f->window()));
        auto* box = f->findChild<QDateEdit*>(form == QLatin1String("StockStatement") ? QStringLiteral("dtpto") : QStringLiteral("DtpEDt"));
        QVERIFY(box);
        box->setDate(dateBeforeEntries(2024));
        box->setFocus(Qt::TabFocusReason);
        settle();
        Msg::clearShown();
        enterDate(box, e);
        checkDateEntered(box, e, dateBeforeEntries(2024));
    }

    // A voucher date left outside the login year is refused by the screen, which puts back the date
    // the box had before (not the server's today), and one Tab leaves the box.
    void voucherDateOutsideTheYear()
    {
        TRY_DB(useFirm(QStringLiteral("sqlite")));
        auto* f = Screens::instance(QStringLiteral("PlntOtherIssue"));
        QVERIFY(f);
        QVERIFY(Screens::showAsChild(f, true));
        QVERIFY(QTest::qWaitForWindowActive(f->window()));
        auto* box = f->findChild<QDateEdit*>(QStringLiteral("DtpEDt"));
        QVERIFY(box);
        box->setDate(QDate(2024, 12, 15));
        box->setFocus(Qt::TabFocusReason);
        settle();
        Msg::clearShown();
        QTest::keyClicks(box, QStringLiteral("15/06/2030"));
        press(Qt::Key_Tab);
        QTRY_COMPARE(Msg::lastText(), outsideYearMessage(QDate(2024, 4, 1), QDate(2025, 3, 31)));
        QCOMPARE(box->date(), QDate(2024, 12, 15));
        QVERIFY(box->hasFocus());
        Msg::clearShown();
        press(Qt::Key_Tab); // nothing typed: one Tab leaves
        QTest::qWait(20);
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        QVERIFY(!box->hasFocus() && !box->isAncestorOf(focused()));
    }
};

// The tests run on an offscreen display of 1280x800.
int main(int argc, char* argv[])
{
    return execOn1280x800(argc, argv, [] { return std::make_unique<TstScreenKeys>(); });
}

#include "tst_screen_keys.moc"
