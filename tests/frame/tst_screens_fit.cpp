// Every registered screen, opened as its menu item opens it inside the main window on a 1280x800
// display: where it opens (maximised child, modal, window of its own) and that all of it is seen
// without scrolling: every control's right and bottom edge inside what its window shows.
#include "QcFixture.h"
#include "TestSupport.h"
#include "frame/DivisionChooser.h"
#include "frame/FrameScreens.h"
#include "frame/Keyboard.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/Session.h"
#include "frame/TarexMDI.h"
#include "issue/IssueScreens.h"
#include "masters/CodeListForm.h"
#include "masters/OPStockEntryD.h"
#include "masters/Product.h"
#include "masters/MasterScreens.h"
#include "qc_analysis/QcAnalysisScreens.h"
#include "qc_requests/QcRequestScreens.h"
#include "receipt/PlntPurchaseBillGST.h"
#include "receipt/ReceiptScreens.h"
#include "receipt/ReceiptStore.h"
#include "frame/LoginYear.h"
#include "reports/ReportScreens.h"
#include "setup/SetupScreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <optional>

using namespace tarex;
using namespace tarex::test;

namespace {

const QRect kDisplay(0, 0, 1280, 800);

// A control the user works with or reads (not a frame, nor the parts inside a control).
bool isControl(QWidget* w)
{
    const auto* label = qobject_cast<QLabel*>(w);
    if (!(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
          qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTextEdit*>(w) ||
          qobject_cast<QPlainTextEdit*>(w) || (label && !label->text().trimmed().isEmpty())))
        return false;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) // a combo's line or a grid's editor
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractItemView*>(p) || qobject_cast<QAbstractSpinBox*>(p))
            return false;
    return true;
}

QRect rectIn(QWidget* w, QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// The part of the window through which `w` can be seen as the window stands, without scrolling:
// every container on the way clips it (a scroll area's viewport shows only what is scrolled into it).
QRect visiblePart(QWidget* w, QWidget* window)
{
    QRect seen = window->rect();
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        seen &= rectIn(p, window);
    return seen;
}

// What the user cannot see of a form on the display without scrolling: its window off the display,
// a scroll bar of the scroll area that holds it, and every control not wholly inside what its
// containers show.
QStringList cutOff(QWidget* form)
{
    QStringList out;
    QWidget* window = form->window();
    if (!kDisplay.contains(window->frameGeometry()))
        out << QStringLiteral("window %1 at %2,%3 %4x%5")
                   .arg(window->objectName())
                   .arg(window->frameGeometry().x())
                   .arg(window->frameGeometry().y())
                   .arg(window->frameGeometry().width())
                   .arg(window->frameGeometry().height());
    for (QWidget* p = form->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* s = qobject_cast<QScrollArea*>(p)) {
            if (s->horizontalScrollBar()->isVisible() || s->horizontalScrollBar()->value() != 0)
                out << QStringLiteral("horizontal scroll bar (form %1 wide in %2)").arg(form->width()).arg(s->viewport()->width());
            if (s->verticalScrollBar()->isVisible() || s->verticalScrollBar()->value() != 0)
                out << QStringLiteral("vertical scroll bar (form %1 high in %2)").arg(form->height()).arg(s->viewport()->height());
        }
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!isControl(w) || !w->isVisible())
            continue;
        const QRect r = rectIn(w, window);
        const QRect seen = visiblePart(w, window);
        if (!seen.contains(r))
            out << QStringLiteral("%1 (%2 \"%3\") at %4,%5 %6x%7 outside %8,%9 %10x%11")
                       .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                            w->property("text").toString().left(20))
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(seen.x())
                       .arg(seen.y())
                       .arg(seen.width())
                       .arg(seen.height());
    }
    return out;
}

struct Opened {
    const MenuItemDef* item;
    QString form;
};

// Every menu item that opens a registered screen, directly or through the division chooser.
QList<Opened> screenItems()
{
    QList<Opened> out;
    std::function<void(const QList<MenuItemDef>&)> walk = [&](const QList<MenuItemDef>& items) {
        for (const MenuItemDef& i : items) {
            walk(i.children);
            if (i.isHeading() || i.hiddenInDesign)
                continue;
            const QString form = menuItemForm(i);
            if (!form.isEmpty() && Screens::available(form))
                out.append({&i, form});
        }
    };
    walk(mainMenu());
    return out;
}

// One data row per menu item that opens a screen.
void addMenuScreenRows()
{
    QTest::addColumn<QString>("caption");
    for (const Opened& o : screenItems())
        QTest::newRow(qPrintable(o.item->caption)) << o.item->caption;
}

std::optional<Opened> menuScreen(const QString& caption)
{
    for (const Opened& o : screenItems())
        if (o.item->caption == caption)
            return o;
    return std::nullopt;
}

// A complete entry of a screen: what is typed into its first field, the rest of the entry, and the
// count that its save raises.
struct KeyEntry {
    QString typed;
    std::function<void(QWidget*)> complete;
    QString count;
};

// Enter in the box with the cursor, as the user presses it.
void pressEnter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

QHash<QString, KeyEntry> keyEntries()
{
    // A code list: the code typed first where the screen has a code box, then the name.
    const auto codeList = [](const QString& code, const QString& name) {
        return KeyEntry{code,
                        [name](QWidget* form) {
                            auto* f = static_cast<CodeListForm*>(form);
                            if (f->TxtICode)
                                pressEnter();
                            f->TxtIName->setFocus();
                            QTest::keyClicks(f->TxtIName, name);
                        },
                        {}};
    };
    QHash<QString, KeyEntry> e;
    e.insert(QStringLiteral("Division"), codeList(QStringLiteral("ZZ"), QStringLiteral("ZED DIVISION")));
    e[QStringLiteral("Division")].count = QStringLiteral("SELECT COUNT(*) FROM MstDiv");
    e.insert(QStringLiteral("Manufacture Master"), codeList({}, QStringLiteral("BETA MFG")));
    e[QStringLiteral("Manufacture Master")].count = QStringLiteral("SELECT COUNT(*) FROM MstOrgMfg");
    e.insert(QStringLiteral("Third Party Master"), codeList({}, QStringLiteral("OTHERS")));
    e[QStringLiteral("Third Party Master")].count = QStringLiteral("SELECT COUNT(*) FROM mstthirdparty");

    e.insert(QStringLiteral("Material Master Detail"),
             {{}, // the code box has the cursor: a new material takes the next code
              [](QWidget* form) {
                  auto* f = static_cast<Product*>(form);
                  f->TxtIName->setFocus();
                  QTest::keyClicks(f->TxtIName, QStringLiteral("ZINC OXIDE"));
                  f->TxtHSNCD->setText(QStringLiteral("2817"));
                  f->TxtSGstP->setText(QStringLiteral("9"));
                  f->TxtCGstP->setText(QStringLiteral("9"));
                  f->TxtIGstP->setText(QStringLiteral("18"));
              },
              QStringLiteral("SELECT COUNT(*) FROM MstItem")});

    e.insert(QStringLiteral("Opening Stock Entry"),
             {QStringLiteral("RM0001"),
              [](QWidget* form) {
                  auto* f = static_cast<OPStockEntryD*>(form);
                  pressEnter(); // the material
                  f->TxtBatch->setText(QStringLiteral("OB9"));
                  f->MskMfg->setText(QStringLiteral("01/2025"));
                  f->MskExp->setText(QStringLiteral("12/2030"));
                  f->TxtRate->setText(QStringLiteral("10"));
                  f->TxtOPStc->setText(QStringLiteral("5"));
                  f->TxtARNo->setText(QStringLiteral("RM/9"));
                  QVERIFY2(f->addLine(), qPrintable(Msg::lastText()));
              },
              QStringLiteral("SELECT COUNT(*) FROM plntstock")});

    e.insert(QStringLiteral("Goods Receipt Note GST"),
             {QStringLiteral("0000001"),
              [](QWidget* form) {
                  auto* f = static_cast<PlntPurchaseBillGST*>(form);
                  QVERIFY(f->lookupSupplier());
                  f->TxtBillNo->setText(QStringLiteral("INV/1"));
                  f->TxtICode->setText(QStringLiteral("RM0001"));
                  QVERIFY(f->lookupMaterial(false));
                  f->TxtBatch->setText(QStringLiteral("C1"));
                  f->MskMfg->setText(QStringLiteral("01/2026"));
                  f->MskExp->setText(QStringLiteral("12/2030"));
                  f->TxtPRate->setText(QStringLiteral("100"));
                  f->TxtQty->setText(QStringLiteral("10"));
                  f->TxtDQty->setText(QStringLiteral("10"));
                  QVERIFY2(f->addReceiptLine(), qPrintable(Msg::lastText()));
              },
              QStringLiteral("SELECT COUNT(*) FROM PurDPlnt")});

    // The list has the cursor: Enter takes the waiting line, the cursor goes to the store's remark,
    // Enter to "sent by".
    e.insert(QStringLiteral("Test Request Generation"),
             {{},
              [](QWidget* form) {
                  QCOMPARE(QApplication::focusWidget(), form->findChild<QWidget*>(QStringLiteral("OGrid")));
                  pressEnter();
                  QCOMPARE(QApplication::focusWidget(), form->findChild<QWidget*>(QStringLiteral("TxtStrToQcQa")));
                  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ASSAY"));
                  pressEnter();
                  QCOMPARE(QApplication::focusWidget(), form->findChild<QWidget*>(QStringLiteral("TxtSendBy")));
                  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("RAVI"));
              },
              QStringLiteral("SELECT COUNT(*) FROM testreqgen WHERE strtoqcqa = 'ASSAY' AND sendby = 'RAVI'")});
    return e;
}

void closeEverything()
{
    Screens::closeAll();
    if (TarexMDI* mdi = TarexMDI::existing())
        for (QMdiSubWindow* sub : mdi->mdiArea()->subWindowList())
            delete sub;
    settle();
    QCoreApplication::processEvents();
    settle();
}

} // namespace

class TstScreensFit : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kDisplay);
        Msg::setScripted(true);
        registerFrameScreens();
        registerMasterScreens();
        registerReceiptScreens();
        registerQcRequestScreens();
        registerQcAnalysisScreens();
        registerIssueScreens();
        registerReportScreens();
        registerSetupScreens();
        // This year's catalog with the quality masters (divisions EX and PH, a supplier, a maker, a
        // third party, three materials with specifications) and one received line waiting for its
        // test request.
        firm = std::make_unique<RegisteredFirm>(QStringLiteral("sqlite"), QStringLiteral("PLNT"),
                                                financialYearOf(QDate::currentDate()));
        Session& s = session();
        s.catalogDb = firm->openCatalog();
        s.firm.siteCode = QStringLiteral("P01");
        s.firm.stateCd = QStringLiteral("27");
        s.firm.divCd = QStringLiteral("PH"); // the chooser picks the division by itself
        s.curYear = firm->years;
        s.yearCode = yearCodeOf(firm->years);
        s.userName = QStringLiteral("ADMIN");
        s.userLevel = QStringLiteral("SOFTADMIN");
        s.allRights = true;
        seedQcMasters(*s.catalogDb);
        s.catalogDb->exec(QStringLiteral("UPDATE MstItem SET HSNCode = '2918', SGst = 9, CGst = 9, IGst = 18, Mode = SUBSTR(ItmCD, 1, 2), DivCD = 'PH'"));
        receiveLines(*s.catalogDb, s.firm.siteCode, s.yearCode.toInt(), s.userName, QStringLiteral("PH"),
                     {{QStringLiteral("RM0002"), QStringLiteral("W1")}}, QDate::currentDate());
        TarexMDI* mdi = TarexMDI::instance();
        mdi->applySession();
        mdi->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(mdi));
        QCOMPARE(mdi->frameGeometry().size(), kDisplay.size());
    }
    void cleanupTestCase()
    {
        closeEverything();
        delete TarexMDI::existing();
        settle();
        session().catalogDb.reset();
        firm.reset();
    }
    void cleanup() { closeEverything(); }

    // Each menu item that opens a screen: the screen opens where the menu and its own description
    // say, and nothing enabled on it lies off the display.
    void everyScreenFits_data() { addMenuScreenRows(); }
    void everyScreenFits()
    {
        QFETCH(QString, caption);
        const auto it = menuScreen(caption);
        QVERIFY(it);
        TarexMDI* mdi = TarexMDI::existing();
        Msg::clearShown();
        mdi->trigger(caption);
        QCoreApplication::processEvents();
        QWidget* form = Screens::openInstance(it->form);
        QVERIFY2(form, qPrintable(it->form + QStringLiteral(" did not open: ") + Msg::lastText()));
        QVERIFY(form->isVisible());
        QTest::qWait(20); // placements done once the window shows

        auto* sub = qobject_cast<QMdiSubWindow*>(subWindowOf(form));
        const bool child = it->item->action == MenuAction::Child ||
                           (it->item->action == MenuAction::Chooser &&
                            Screens::openingOf(it->form) == Screens::Opening::MaximisedChild);
        QCOMPARE(sub != nullptr, child);
        if (child) {
            QCOMPARE(sub->mdiArea(), mdi->mdiArea());
            QCOMPARE(sub->isMaximized(), Screens::openingOf(it->form) == Screens::Opening::MaximisedChild);
            QCOMPARE(sub->windowTitle(), form->windowTitle());
        } else {
            QVERIFY(form->isWindow());
            const bool modal = it->item->action == MenuAction::Modal;
            QCOMPARE(form->windowModality() != Qt::NonModal, modal);
        }
        const QStringList off = cutOff(form);
        QVERIFY2(off.isEmpty(), qPrintable(it->form + QStringLiteral(": ") + off.join(QStringLiteral("; "))));
    }

    // Each menu item that opens a screen, worked as a user who never touches the mouse works it:
    // the screen opens with the cursor in a box of its own (typing lands there at once), and its
    // Alt+letter presses its button even though the main window's menu bar has a heading of that
    // letter. Where the table gives a complete entry, Alt+S on it saves and the catalog gains the
    // row; on the other screens Alt+C presses Close.
    void everyScreenTakesTheKeyboard_data() { addMenuScreenRows(); }
    void everyScreenTakesTheKeyboard()
    {
        QFETCH(QString, caption);
        const auto it = menuScreen(caption);
        QVERIFY(it);
        Msg::clearShown();
        TarexMDI::existing()->trigger(caption);
        QCoreApplication::processEvents();
        QWidget* form = Screens::openInstance(it->form);
        QVERIFY2(form, qPrintable(it->form + QStringLiteral(" did not open: ") + Msg::lastText()));
        QVERIFY(QTest::qWaitForWindowActive(form->window()));

        QWidget* cursor = QApplication::focusWidget();
        QVERIFY2(cursor && form->isAncestorOf(cursor),
                 qPrintable(QStringLiteral("the cursor is on %1").arg(cursor ? cursor->objectName() : QStringLiteral("nothing"))));
        if (auto* box = qobject_cast<QLineEdit*>(cursor); box && !box->isReadOnly() && FieldKeys::of(form)) {
            QCOMPARE(box->palette().color(QPalette::Base), kEditBack); // highlighted as the key filter does
            QVERIFY2(box->hasSelectedText() || box->text().isEmpty(), qPrintable(box->text()));
        }

        const KeyEntry entry = keyEntries().value(caption);
        Db& db = session().catalogConn();
        if (!entry.count.isEmpty()) {
            const int before = db.scalar(entry.count).toInt();
            QTest::keyClicks(cursor, entry.typed);
            entry.complete(form);
            QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
            Msg::queueReplies({true, true});
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
            QVERIFY2(db.scalar(entry.count).toInt() > before, qPrintable(entry.count + QStringLiteral(" ") + Msg::lastText()));
            return;
        }
        auto* close = form->findChild<QAbstractButton*>(QStringLiteral("CmdClose"));
        if (!close || !close->isVisible() || !close->isEnabled())
            QSKIP("no Close button on this screen");
        Msg::queueReplies({true, true});
        QPointer<QWidget> open = form;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        settle();
        QVERIFY2(!open || !open->isVisible(), qPrintable(it->form + QStringLiteral(" is still open")));
    }

    // Every registered screen is opened by a menu item above, or by a hidden item of the design.
    void everyRegisteredScreenIsChecked()
    {
        QStringList opened;
        for (const Opened& o : screenItems())
            opened << o.form;
        for (const QString& form : Screens::registered()) {
            if (opened.contains(form))
                continue;
            // Forms of hidden items (the three-step test request) open as windows of their own.
            QWidget* w = Screens::instance(form);
            QVERIFY(w);
            w->setParent(TarexMDI::existing(), Qt::Window);
            keepOnScreenWhenShown(w);
            bringToFront(w);
            QTest::qWait(20);
            const QStringList off = cutOff(w);
            QVERIFY2(off.isEmpty(), qPrintable(form + QStringLiteral(": ") + off.join(QStringLiteral("; "))));
            closeEverything();
        }
    }

    // The goods receipt note opens as a maximised child of the main window, scrolls when the main
    // window is smaller than its layout, and a second opening brings the same child to the front.
    void receiptOpensInsideTheMainWindow()
    {
        TarexMDI* mdi = TarexMDI::existing();
        mdi->trigger(QStringLiteral("Goods Receipt Note GST"));
        QWidget* form = Screens::openInstance(QStringLiteral("PlntPurchaseBillGST"));
        QVERIFY(form);
        auto* sub = qobject_cast<QMdiSubWindow*>(subWindowOf(form));
        QVERIFY(sub && sub->isMaximized());
        QCOMPARE(mdi->mdiArea()->activeSubWindow(), sub);
        QVERIFY(sub->windowTitle().startsWith(QStringLiteral("Goods Receipt Note")));
        QVERIFY(qobject_cast<QScrollArea*>(form->parentWidget() ? form->parentWidget()->parentWidget() : nullptr));
        mdi->trigger(QStringLiteral("Goods Receipt Note GST"));
        QCOMPARE(mdi->mdiArea()->subWindowList().size(), 1);
        // The screen's own Close takes its child window with it.
        form->close();
        QTRY_VERIFY(mdi->mdiArea()->subWindowList().isEmpty());
    }

    // A message box is wide enough for its whole title.
    void messageTitlesAreWhole()
    {
        Msg::setScripted(false);
        int boxWidth = 0, titleWidth = 0;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            boxWidth = box->width();
            titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
            box->accept();
        });
        Msg::info(QStringLiteral("Saved"), TarexMDI::existing());
        Msg::setScripted(true);
        QVERIFY(titleWidth > 0);
        QVERIFY2(boxWidth > titleWidth + 100, qPrintable(QStringLiteral("%1 / %2").arg(boxWidth).arg(titleWidth)));
    }
};

// The tests run on an offscreen display of 1280x800.
int main(int argc, char* argv[])
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("display.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(R"({"screens": [{"name": "Display", "x": 0, "y": 0, "width": 1280, "height": 800,
                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication app(argc, argv);
    TstScreensFit t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_screens_fit.moc"
