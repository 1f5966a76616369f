// Every registered screen, opened as its menu item opens it inside the main window on a 1280x800
// display: where it opens (maximised child, modal, window of its own) and that all of it is seen
// without scrolling: every control's right and bottom edge inside what its window shows.
#include "BmrFixture.h"
#include "PrintQueue.h"
#include "QcFixture.h"
#include "BackendRows.h"
#include "TestSupport.h"
#include "Display1280.h"
#include "StockRoad.h"
#include "frame/ListHelpers.h"
#include "frame/ReportGrid.h"
#include "reports/LedgerScreens.h"
#include "reports/StockReportForms.h"
#include "frame/DivisionChooser.h"
#include "catalog/FirmRegistry.h"
#include "frame/FrameScreens.h"
#include "frame/Keyboard.h"
#include "frame/LookupGrid.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "frame/TarexMDI.h"
#include "issue/IssueScreens.h"
#include "issue/OtherNoteForm.h"
#include "issue/PlntSaleBill.h"
#include "issue/PlntStockAdjustment.h"
#include "frame/ChangePass.h"
#include "frame/UserMaster.h"
#include "frame/UserRights.h"
#include "catalog/Users.h"
#include "masters/BatchEntry.h"
#include "masters/CodeListForm.h"
#include "masters/OPStockEntryD.h"
#include "masters/PartyMaster.h"
#include "qc_analysis/AnalyticalTestMst.h"
#include "qc_analysis/AnalyticalTestReport.h"
#include "qc_analysis/PlntRetest.h"
#include "qc_analysis/TestMst.h"
#include "masters/Product.h"
#include "masters/MasterScreens.h"
#include "qc_analysis/QcAnalysisScreens.h"
#include "qc_requests/LabelForms.h"
#include "qc_requests/QcRequestScreens.h"
#include "qc_requests/SampleStore.h"
#include "qc_requests/TestRequest2018.h"
#include "receipt/PlntPurchaseBill.h"
#include "receipt/PlntPurchaseBillGST.h"
#include "receipt/PlntPurchaseReturnGST.h"
#include "receipt/ReceiptScreens.h"
#include "receipt/ReceiptStore.h"
#include "catalog/LoginYear.h"
#include "reports/ReportScreens.h"
#include "setup/BackUp.h"
#include "setup/SetupScreens.h"
#include "transfer/TransferScreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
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
    // With the title bar and borders a desktop adds to it (the offscreen display draws none).
    const QRect framed = framedGeometry(window);
    if (!kDisplay.contains(framed))
        out << QStringLiteral("window %1 at %2,%3 %4x%5 with its frame")
                   .arg(window->objectName())
                   .arg(framed.x())
                   .arg(framed.y())
                   .arg(framed.width())
                   .arg(framed.height());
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
            if (!form.isEmpty() && menuItemBuilt(i)) // the screen, and the part of it the item shows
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

// An item that asks before it opens its screen ("Day End Process") is answered Yes.
void agreeToItsQuestion(const MenuItemDef& item)
{
    if (item.action == MenuAction::DayEnd)
        Msg::queueReplies({true});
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
    bool registry = false; // the count is of the registry, not of the catalog
    // The letter of the button that does the screen's work ("&Save", "&Ok", "&Print", "&View").
    Qt::Key key = Qt::Key_S;
    // What that button changes where no count of the catalog shows it (a password, a file, a printout).
    std::function<QString()> outcome;
};

// Where the backup screen may write: a folder of the test's own data folder.
QString& backupVolume()
{
    static QString v;
    return v;
}

// The printouts the screens produced, caught instead of being shown: by form, how many.
QHash<QString, int>& printouts()
{
    static QHash<QString, int> p;
    return p;
}

// Enter in the box with the cursor, as the user presses it.
void pressEnter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

// A goods receipt note: the supplier typed first, one line of an outside lot of `batch`.
template <class Form>
KeyEntry receiptNote(const QString& batch, std::function<bool(Form*)> lookupMaterial)
{
    return {QStringLiteral("0000001"),
            [batch, lookupMaterial](QWidget* form) {
                auto* f = static_cast<Form*>(form);
                QVERIFY(f->lookupSupplier());
                f->TxtBillNo->setText(QStringLiteral("INV/") + batch);
                f->TxtICode->setText(QStringLiteral("RM0001"));
                QVERIFY(lookupMaterial(f));
                f->TxtBatch->setText(batch);
                f->MskMfg->setText(QStringLiteral("01/2026"));
                f->MskExp->setText(QStringLiteral("12/2030"));
                f->TxtPRate->setText(QStringLiteral("100"));
                f->TxtQty->setText(QStringLiteral("10"));
                f->TxtDQty->setText(QStringLiteral("10"));
                QVERIFY2(f->addReceiptLine(), qPrintable(Msg::lastText()));
            },
            QStringLiteral("SELECT COUNT(*) FROM PurDPlnt")};
}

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

    e.insert(QStringLiteral("Region"), codeList(QStringLiteral("S"), QStringLiteral("SOUTH")));
    e[QStringLiteral("Region")].count = QStringLiteral("SELECT COUNT(*) FROM MstReg");
    e.insert(QStringLiteral("Transporter"), codeList({}, QStringLiteral("SWIFT CARRIERS")));
    e[QStringLiteral("Transporter")].count = QStringLiteral("SELECT COUNT(*) FROM MstTrans");
    // A state and a city also take their region and head quarter from a list.
    e.insert(QStringLiteral("State"), codeList(QStringLiteral("29"), QStringLiteral("KARNATAKA")));
    e[QStringLiteral("State")].count = QStringLiteral("SELECT COUNT(*) FROM MstState");
    e[QStringLiteral("State")].complete = [name = e[QStringLiteral("State")].complete](QWidget* form) {
        name(form);
        auto* region = form->findChild<QComboBox*>(QStringLiteral("CmbRegion"));
        region->setFocus();
        region->setCurrentIndex(region->findData(QStringLiteral("W")));
    };
    e.insert(QStringLiteral("City"), codeList({}, QStringLiteral("NASIK")));
    e[QStringLiteral("City")].count = QStringLiteral("SELECT COUNT(*) FROM MstCity");
    e[QStringLiteral("City")].complete = [name = e[QStringLiteral("City")].complete](QWidget* form) {
        name(form);
        auto* hq = form->findChild<QComboBox*>(QStringLiteral("CmbHQ"));
        hq->setFocus();
        QTest::keyClicks(hq->lineEdit(), QStringLiteral("MUMBAI"));
        pressEnter();
    };

    // A party: its name, and the city and state from their lists (the transporter has its default).
    const auto party = [](const QString& name) {
        return KeyEntry{{},
                        [name](QWidget* form) {
                            auto* f = static_cast<PartyMaster*>(form);
                            f->TxtName->setFocus();
                            QTest::keyClicks(f->TxtName, name);
                            f->CmbCity->setCurrentIndex(0);
                            f->CmbState->setCurrentIndex(0);
                            if (f->CmbTrans->currentIndex() < 0)
                                f->CmbTrans->setCurrentIndex(0);
                        },
                        QStringLiteral("SELECT COUNT(*) FROM MstAc")};
    };
    e.insert(QStringLiteral("System Accounts"), party(QStringLiteral("CASH ACCOUNT")));
    e.insert(QStringLiteral("Supplier"), party(QStringLiteral("DELTA CHEMICALS")));
    e.insert(QStringLiteral("Internal Department"), party(QStringLiteral("PRODUCTION")));

    // A library test under the heading typed first.
    e.insert(QStringLiteral("Test Master"), {QStringLiteral("ASSAY"),
                                             [](QWidget* form) {
                                                 auto* f = static_cast<TestMst*>(form);
                                                 pressEnter();
                                                 f->TxtTName->setFocus();
                                                 QTest::keyClicks(f->TxtTName, QStringLiteral("LOSS ON DRYING"));
                                                 f->TxtTNVal->setPlainText(QStringLiteral("NMT 0.5%"));
                                             },
                                             QStringLiteral("SELECT COUNT(*) FROM TESTMST")});
    // A test row of a material's specification: the material typed first, its specification taken
    // from the list with Enter, the heading and the test's name.
    e.insert(QStringLiteral("Analytical Test Master"),
             {QStringLiteral("RM0001"),
              [](QWidget* form) {
                  auto* f = static_cast<AnalyticalTestMst*>(form);
                  pressEnter();
                  f->MstGrid->setFocus();
                  f->MstGrid->setCurrentCell(0, 0);
                  QTest::keyClick(f->MstGrid, Qt::Key_Return);
                  QVERIFY(!f->LblSrNo->text().isEmpty());
                  f->CmbHOT->setFocus();
                  f->CmbHOT->setCurrentIndex(f->CmbHOT->findText(QStringLiteral("ASSAY")));
                  f->TxtTName->setFocus();
                  QTest::keyClicks(f->TxtTName, QStringLiteral("ASSAY BY HPLC"));
                  pressEnter();
              },
              QStringLiteral("SELECT COUNT(*) FROM artestdet")});
    // A department's note of one line: its code, Enter, the material, the first lot of the list, the
    // quantity.
    const auto otherNote = [](const QString& table) {
        return KeyEntry{QStringLiteral("D0001"),
                        [](QWidget* form) {
                            auto* f = static_cast<OtherNoteForm*>(form);
                            pressEnter();
                            QCOMPARE(f->TxtName->text(), QStringLiteral("MAINTENANCE"));
                            f->TxtICode->setFocus();
                            QTest::keyClicks(f->TxtICode, QStringLiteral("RM0001"));
                            pressEnter();
                            QVERIFY(f->BtcGrid->isVisible());
                            f->BtcGrid->setCurrentCell(0, 0);
                            QTest::keyClick(f->BtcGrid, Qt::Key_Return);
                            QCOMPARE(QApplication::focusWidget(), f->TxtQty);
                            QTest::keyClicks(f->TxtQty, QStringLiteral("1"));
                            pressEnter();
                            pressEnter(); // the remark: the line is taken
                            QCOMPARE(f->lines().size(), 1);
                        },
                        QStringLiteral("SELECT COUNT(*) FROM ") + table};
    };
    e.insert(QStringLiteral("Other Issue"), otherNote(QStringLiteral("OthIMPlnt")));
    e.insert(QStringLiteral("Other Return"), otherNote(QStringLiteral("OthRtMPlnt")));

    // A formula of the finished product: its code typed first, the batch size, one line.
    e.insert(QStringLiteral("Batch Master Entry"),
             {QStringLiteral("FG0002"),
              [](QWidget* form) {
                  auto* f = static_cast<BatchEntry*>(form);
                  pressEnter();
                  pressEnter(); // the name
                  QCOMPARE(QApplication::focusWidget(), f->TxtBatch);
                  QTest::keyClicks(f->TxtBatch, QStringLiteral("100 KG"));
                  pressEnter();
                  QTest::keyClicks(f->CmbStage->lineEdit(), QStringLiteral("GRANULATION"));
                  pressEnter();
                  QTest::keyClicks(f->TxtICode, QStringLiteral("RM0001"));
                  pressEnter();
                  QCOMPARE(QApplication::focusWidget(), f->TxtQty);
                  f->TxtQty->selectAll();
                  QTest::keyClicks(f->TxtQty, QStringLiteral("12.5"));
                  pressEnter();
                  pressEnter(); // "^" takes the line
                  QCOMPARE(f->STGrid->lineCount(), 1);
              },
              QStringLiteral("SELECT COUNT(*) FROM bmrrec")});

    // A user of the registry: the ID typed first, the password twice.
    e.insert(QStringLiteral("User Master"), {QStringLiteral("KEEPER"),
                                             [](QWidget* form) {
                                                 auto* f = static_cast<UserMaster*>(form);
                                                 f->TxtPassword->setFocus();
                                                 QTest::keyClicks(f->TxtPassword, QStringLiteral("KEEP1"));
                                                 f->TxtRePass->setFocus();
                                                 QTest::keyClicks(f->TxtRePass, QStringLiteral("KEEP1"));
                                             },
                                             QStringLiteral("SELECT COUNT(*) FROM USERMAS"), true});

    // A lot written off: the material, its batch typed, Enter takes the lot.
    e.insert(QStringLiteral("Stock Destroy / Adjustment"),
             {{},
              [](QWidget* form) {
                  auto* f = static_cast<PlntStockAdjustment*>(form);
                  f->TxtICode->setFocus();
                  QTest::keyClicks(f->TxtICode, QStringLiteral("RM0002"));
                  pressEnter();
                  QTest::keyClick(f->BtcGrid, Qt::Key_Escape);
                  f->TxtBatch->setFocus();
                  QTest::keyClicks(f->TxtBatch, QStringLiteral("L-ADJ"));
                  pressEnter();
                  QVERIFY(f->pickedLot().has_value());
              },
              QStringLiteral("SELECT COUNT(*) FROM StockadjPlnt")});

    // The list of waiting requests has the cursor: Enter takes the first, then the sample's quantity.
    e.insert(QStringLiteral("Sample Collection"),
             {{},
              [](QWidget* form) {
                  QCOMPARE(QApplication::focusWidget(), form->findChild<QWidget*>(QStringLiteral("OGrid")));
                  pressEnter();
                  auto* qty = form->findChild<QLineEdit*>(QStringLiteral("TxtSQty"));
                  QCOMPARE(QApplication::focusWidget(), qty);
                  qty->selectAll();
                  QTest::keyClicks(qty, QStringLiteral("1.25"));
                  pressEnter();
                  pressEnter(); // "sampled by" as given
              },
              QStringLiteral("SELECT COUNT(*) FROM testreqgen WHERE smpno > 0")});

    // A return or a transfer of one lot: the supplier typed first, the material, the first lot the
    // picker offers, its whole quantity.
    const auto returnNote = [](const QString& item, int transout) {
        return KeyEntry{QStringLiteral("0000001"),
                        [item](QWidget* form) {
                            auto* f = static_cast<PlntPurchaseReturnGST*>(form);
                            pressEnter();
                            f->TxtICode->setFocus();
                            QTest::keyClicks(f->TxtICode, item);
                            pressEnter();
                            QVERIFY(f->BtcGrid->isVisible());
                            f->BtcGrid->setCurrentCell(0, 2);
                            QTest::keyClick(f->BtcGrid, Qt::Key_Return);
                            QCOMPARE(QApplication::focusWidget(), f->TxtQty);
                            pressEnter();
                            pressEnter(); // the box packing: the line is taken
                            QCOMPARE(f->OGrid->lineCount(), 1);
                        },
                        QStringLiteral("SELECT COUNT(*) FROM PurRetMPlnt WHERE Transout = %1").arg(transout)};
    };
    e.insert(QStringLiteral("Goods Return Note"), returnNote(QStringLiteral("RM0002"), 0));
    e.insert(QStringLiteral("Goods Transfer Note"), returnNote(QStringLiteral("PM0001"), 1));

    // A batch record: the product typed first, the batch, its stage, one lot picked for it.
    e.insert(QStringLiteral("Batch Manufacturing Record"),
             {QStringLiteral("FG0001"),
              [](QWidget* form) {
                  auto* f = static_cast<PlntSaleBill*>(form);
                  pressEnter();
                  QCOMPARE(f->TxtName->text(), QStringLiteral("TABLET"));
                  f->TxtBatchNo->setFocus();
                  QTest::keyClicks(f->TxtBatchNo, QStringLiteral("B-1"));
                  f->TxtBatchSize->setFocus();
                  QTest::keyClicks(f->TxtBatchSize, QStringLiteral("100"));
                  f->LstStage->item(0)->setSelected(true);
                  f->CmbStage->setCurrentText(QStringLiteral("GRANULATION"));
                  f->TxtICode->setFocus();
                  QTest::keyClicks(f->TxtICode, QStringLiteral("RM0001"));
                  pressEnter();
                  QVERIFY(f->BtcGrid->isVisible());
                  f->BtcGrid->setCurrentCell(0, 0);
                  QTest::keyClick(f->BtcGrid, Qt::Key_Return);
                  f->TxtWeighedBy->setFocus();
                  QTest::keyClicks(f->TxtWeighedBy, QStringLiteral("RAM"));
                  pressEnter();
                  QCOMPARE(f->lines().size(), 1);
              },
              QStringLiteral("SELECT COUNT(*) FROM SaleMPlnt")});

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
             receiptNote<PlntPurchaseBillGST>(QStringLiteral("C1"), [](PlntPurchaseBillGST* f) { return f->lookupMaterial(false); }));

    // A user's rights: typing in the user list picks the user, "Select &All" ticks every menu item.
    e.insert(QStringLiteral("User Rights"), {QStringLiteral("ADMIN"),
                                             [](QWidget* form) {
                                                 auto* f = static_cast<UserRights*>(form);
                                                 QCOMPARE(f->chosenUser(), QStringLiteral("ADMIN"));
                                                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
                                                 QVERIFY(!f->tickedCaptions().isEmpty());
                                             },
                                             QStringLiteral("SELECT COUNT(*) FROM USERRIGHTS WHERE UserName = 'ADMIN'"), true});

    // The firm's registration: the invoice label typed over in the first box.
    e.insert(QStringLiteral("Application Setup"),
             {QStringLiteral("PLANT STORES"), [](QWidget*) {}, {}, true, Qt::Key_S, [] {
                  return session().registry().scalar(QStringLiteral("SELECT InvLbl FROM REGFIRM")).toString();
              }});

    // The logged-in user's password: the current one, Enter, the new one twice, "&Ok".
    e.insert(QStringLiteral("Change Password"),
             {QStringLiteral("ADMIN1"),
              [](QWidget* form) {
                  auto* f = static_cast<ChangePass*>(form);
                  pressEnter();
                  QCOMPARE(QApplication::focusWidget(), f->TxtPassword);
                  QTest::keyClicks(f->TxtPassword, QStringLiteral("ADMIN2"));
                  pressEnter();
                  QCOMPARE(QApplication::focusWidget(), f->TxtRePass);
                  QTest::keyClicks(f->TxtRePass, QStringLiteral("ADMIN2"));
              },
              {}, true, Qt::Key_O, [] {
                  return session().registry().scalar(QStringLiteral("SELECT Passwd FROM USERMAS WHERE UserName = 'ADMIN'")).toString();
              }});

    // A backup on the one volume offered: its name, "&Ok"; the archive is written.
    e.insert(QStringLiteral("Backup Data"),
             {{},
              [](QWidget* form) {
                  auto* f = static_cast<BackUp*>(form);
                  f->setVolumes({backupVolume()});
                  f->TxtFName->setFocus();
                  QTest::keyClicks(f->TxtFName, QStringLiteral("NIGHTLY"));
              },
              {}, false, Qt::Key_O, [] {
                  // Written anew on each back end's row: the archive's time tells this row's from the last.
                  const QFileInfo archive(ManualBackup::targetPath(backupVolume(), QStringLiteral("NIGHTLY")) + QStringLiteral(".zip"));
                  return archive.exists() ? QString::number(archive.lastModified().toMSecsSinceEpoch()) : QString();
              }});

    // A receipt note of the time before GST: the supplier typed first, one line of an outside lot.
    e.insert(QStringLiteral("Goods Receipt Note"),
             receiptNote<PlntPurchaseBill>(QStringLiteral("C2"), [](PlntPurchaseBill* f) { return f->lookupMaterial(); }));

    // A re-test note: the date taken with Enter, the material, Enter on the first lot of its list.
    e.insert(QStringLiteral("Re-Test Entry"),
             {{},
              [](QWidget* form) {
                  auto* f = static_cast<PlntRetest*>(form);
                  pressEnter();
                  f->TxtICode->setFocus();
                  QTest::keyClicks(f->TxtICode, QStringLiteral("RM0001"));
                  pressEnter();
                  QVERIFY(f->BtcGrid->isVisible());
                  QCOMPARE(QApplication::focusWidget(), f->BtcGrid);
                  pressEnter();
                  QCOMPARE(QApplication::focusWidget(), f->TxtLblReq);
                  f->TxtQty->setFocus(); // part of the lot: the rest stays for the notes after
                  f->TxtQty->selectAll();
                  QTest::keyClicks(f->TxtQty, QStringLiteral("1"));
              },
              QStringLiteral("SELECT COUNT(*) FROM retestplnt")});

    // A label screen: the print date has the cursor and the list is just before it; Enter takes the
    // list's first request with the labels it requires, Enter goes to "&Print"; the run is logged
    // and the sheet printed.
    const auto labels = [](const QString& prefix) {
        return KeyEntry{{},
                        [](QWidget* form) {
                            auto* f = static_cast<LabelPrintForm*>(form);
                            QCOMPARE(QApplication::focusWidget(), f->DtpPrnDt);
                            QTest::keyClick(f->DtpPrnDt, Qt::Key_Backtab);
                            QCOMPARE(QApplication::focusWidget(), f->OGrid);
                            QVERIFY(!f->listed().isEmpty());
                            f->OGrid->setCurrentCell(0, 0);
                            pressEnter();
                            QVERIFY(f->chosen().has_value());
                            QCOMPARE(QApplication::focusWidget(), f->TxtLblPrn);
                            pressEnter();
                            QCOMPARE(QApplication::focusWidget(), f->CmdSave);
                        },
                        QStringLiteral("SELECT SUM(%1PrnC) FROM lblprn").arg(prefix), false, Qt::Key_P,
                        [prefix] { return QString::number(printouts().value(prefix)); }};
    };
    e.insert(QStringLiteral("Quarantine Label Printing"), labels(QStringLiteral("QLbl")));
    e.insert(QStringLiteral("Under Test Label Printing"), labels(QStringLiteral("UTLbl")));
    e.insert(QStringLiteral("Approved / Rejected Label Printing"), labels(QStringLiteral("ARLbl")));

    // The decided requests: Enter on the approved one, "&View" prints its test request.
    e.insert(QStringLiteral("Approved / Rejected Material Stock"),
             {{},
              [](QWidget* form) {
                  auto* f = static_cast<TestRequest2018*>(form);
                  QCOMPARE(QApplication::focusWidget(), f->OGrid);
                  int approved = -1;
                  for (int i = 0; i < f->listed().size() && approved < 0; ++i)
                      if (!f->listed()[i].rejected())
                          approved = i;
                  QVERIFY(approved >= 0);
                  f->OGrid->setCurrentCell(approved, 0);
                  pressEnter();
                  QVERIFY(f->shown().has_value());
              },
              {}, false, Qt::Key_V, [] { return QString::number(printouts().value(QStringLiteral("TestRequest2018"))); }});

    // The approver takes a sampled request from the list for test entry, gives the assay and the
    // decision; both questions answered Yes, the report is saved and the lot released.
    e.insert(QStringLiteral("Analytical Test Report Entry"),
             {{},
              [](QWidget* form) {
                  auto* f = static_cast<AnalyticalTestReport*>(form);
                  f->CmdSampleList->setFocus();
                  QTest::keyClick(f->CmdSampleList, Qt::Key_Space);
                  QCOMPARE(QApplication::focusWidget(), f->OGrid);
                  QVERIFY(!f->pendingRows().isEmpty());
                  f->OGrid->setCurrentCell(0, 0);
                  pressEnter();
                  QVERIFY(!f->LblARMstNo->text().isEmpty());
                  f->TxtAssay->setFocus();
                  f->TxtAssay->selectAll();
                  QTest::keyClicks(f->TxtAssay, QStringLiteral("99.5"));
                  f->CmbMatSta->setFocus();
                  f->CmbMatSta->setCurrentText(QStringLiteral("A-Material Approved"));
              },
              QStringLiteral("SELECT COUNT(*) FROM artestentmst")});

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

// The columns of a list or grid that show less than their heading's longest line or a row's text
// (each line of it, in the cell's font), as a cell is painted: within the style's margins at both
// sides and the grid's line.
QStringList cutColumns(QTableView* grid)
{
    QStringList out;
    const QAbstractItemModel* model = grid->model();
    const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->isColumnHidden(c) || grid->columnWidth(c) <= 0)
            continue;
        const QString heading = model->headerData(c, Qt::Horizontal).toString();
        // (a heading over several columns is checked over them together by the report grids' test)
        int needed = headingSpan(model, c) == 1 ? headingWidth(grid, c) : 0, neededBy = -1;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex i = model->index(r, c);
            const QVariant font = model->data(i, Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : grid->font());
            for (const QString& line : model->data(i, Qt::DisplayRole).toString().split(QLatin1Char('\n')))
                if (const int w = metrics.horizontalAdvance(line) + margins; w > needed) {
                    needed = w;
                    neededBy = r;
                }
        }
        if (grid->columnWidth(c) < needed)
            out << QStringLiteral("%1 column %2 \"%3\" is %4 wide for %5 (\"%6\")")
                       .arg(grid->objectName())
                       .arg(c)
                       .arg(heading)
                       .arg(grid->columnWidth(c))
                       .arg(needed)
                       .arg(neededBy < 0 ? heading : model->data(model->index(neededBy, c)).toString());
    }
    return out;
}

// A grid wider than its view keeps its first `keys` shown columns in view scrolled to its right end:
// its frozen view shows them, over the grid's left edge. Empty when it holds.
QString keysKeptInView(ReportGrid* grid, int keys)
{
    if (grid->horizontalScrollBar()->maximum() == 0)
        return {};
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QTableView* frozen = grid->frozenView();
    if (!frozen || !frozen->isVisible())
        return grid->objectName() + QStringLiteral(": no frozen columns over the scrolled grid");
    int shown = 0, width = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (c < keys && !grid->isColumnHidden(c) && frozen->isColumnHidden(c))
            return grid->objectName() + QStringLiteral(": key column %1 is not frozen").arg(c);
        if (!frozen->isColumnHidden(c)) {
            if (frozen->columnWidth(c) != grid->columnWidth(c))
                return grid->objectName() + QStringLiteral(": frozen column %1 is not as wide as the grid's").arg(c);
            ++shown;
            width += grid->columnWidth(c);
        }
    }
    if (shown == 0 || frozen->x() != grid->frameWidth() || frozen->width() != width)
        return grid->objectName() + QStringLiteral(": frozen view at %1 %2 wide for %3 columns of %4").arg(frozen->x()).arg(frozen->width()).arg(shown).arg(width);
    return {};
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
    PrintQueue cups; // the label screens print only where the workstation has a printer
    PrintDialogAnswers printDialogs; // a label screen's Print asks for the printer: the default one
    std::unique_ptr<RegisteredFirm> firm;

private slots:
    void initTestCase_data() { addBackendRows(); }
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
        registerTransferScreens();
        backupVolume() = home.path() + QStringLiteral("/volume");
        QVERIFY(QDir().mkpath(backupVolume()));
        // The tests' own default printer, before any printer is looked up (CUPS is among the tests'
        // dependencies).
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
        if (!QFileInfo::exists(cups.socket())) {
            QVERIFY2(cups.start(), qPrintable(cups.error()));
            QVERIFY2(cups.addQueue(QStringLiteral("tarex_a4"), QStringLiteral("UnequalMargins.ppd"), QStringLiteral("A4")),
                     qPrintable(cups.error()));
            QVERIFY2(cups.setDefault(QStringLiteral("tarex_a4")), qPrintable(cups.error()));
        }
        // Printouts are counted, not shown.
        LabelPrintForm::setSheetViewer([](LabelPrintForm& form, const LabelSheet&) {
            ++printouts()[labelFamily(form.family()).prefix];
        });
        TestRequest2018::setViewer([](TestRequest2018& form) {
            if (form.printRecord())
                ++printouts()[QStringLiteral("TestRequest2018")];
        });
    }
    void cleanupTestCase() { closeFirm(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        if (!firm || firm->backend != backend)
            openFirm(backend);
    }

private:
    // The main window over this year's catalog on the back end, made afresh whenever the back end
    // changes (each test function runs on every back end in turn).
    void openFirm(const QString& backend)
    {
        closeFirm();
        // This year's catalog with the quality masters (divisions EX and PH, a supplier, a maker, a
        // third party, three materials with specifications) and one received line waiting for its
        // test request.
        firm = std::make_unique<RegisteredFirm>(backend, QStringLiteral("PLNT"),
                                                financialYearOf(QDate::currentDate()));
        Session& s = session();
        s.catalogDb = firm->openCatalog();
        s.catalog = firm->catalog; // a backup opens a connection of its own to it
        s.registryDb = openRegistry();
        s.firm = *defaultFirm(*s.registryDb); // the catalog's server with it
        s.firm.siteCode = QStringLiteral("P01");
        s.firm.stateCd = QStringLiteral("27");
        s.firm.divCd = QStringLiteral("PH"); // the chooser picks the division by itself
        s.curYear = firm->years;
        s.yearCode = yearCodeOf(firm->years);
        s.userName = QStringLiteral("ADMIN");
        s.loginLevel = QStringLiteral("SOFTADMIN");
        s.allRights = true;
        seedQcMasters(*s.catalogDb);
        const QDate received = QDate::currentDate().addDays(-1);
        // The lists the masters pick from: a region, a state, a head quarter, a city, a transporter
        // and a test heading.
        s.catalogDb->exec(QStringLiteral("INSERT INTO MstReg (RegionCD, Regionnm) VALUES ('W', 'WEST')"));
        s.catalogDb->exec(QStringLiteral("INSERT INTO MstState (StateCD, StateNM, RegCD) VALUES ('27', 'MAHARASHTRA', 'W')"));
        s.catalogDb->exec(QStringLiteral("INSERT INTO MstHQ (HQCD, HQNM, StateCD) VALUES (1, 'MUMBAI', '27')"));
        s.catalogDb->exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM, HQCD) VALUES (1, 'THANE', 1)"));
        s.catalogDb->exec(QStringLiteral("INSERT INTO MstTrans (TransCD, TransNM) VALUES (1, 'BY ROAD')"));
        s.catalogDb->exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'ASSAY')"));
        // A finished product of the division.
        // Finished products of the division: FG0001 with its formula, FG0002 without one.
        s.catalogDb->exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DAct, OPack, DivCD, MstFNo) VALUES "
                                         "('FG0001', 'TABLET', 'FG', 0, 'KG', 'PH', 'MF-7'), "
                                         "('FG0002', 'SYRUP', 'FG', 0, 'KG', 'PH', 'MF-8')"));
        s.catalogDb->exec(QStringLiteral("INSERT INTO bmrrec (fitmcd, batchsize, sr, stage, itmcd, rqty) "
                                         "VALUES ('FG0001', '100 KG', 1, 'GRANULATION', 'RM0001', 12.5)"));
        // A department, and an approved lot of this site that notes take from and return to.
        s.catalogDb->exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, DAct) VALUES ('D0001', 'DINT', 'MAINTENANCE', 0)"));
        addDecidedLot(*s.catalogDb, {s.firm.siteCode, QStringLiteral("RM0001"), 5, QStringLiteral("L-FIT"), QStringLiteral("03/2090"),
                                     QStringLiteral("01/2024"), 1, received, QStringLiteral("RM/24/0001"), received},
                      100);
        addDecidedLot(*s.catalogDb, {s.firm.siteCode, QStringLiteral("RM0002"), 5, QStringLiteral("L-ADJ"), QStringLiteral("03/2090"),
                                     QStringLiteral("01/2024"), 1, received, QStringLiteral("RM/24/0002"), received},
                      3);
        s.catalogDb->exec(QStringLiteral("UPDATE MstItem SET HSNCode = '2918', SGst = 9, CGst = 9, IGst = 18, Mode = SUBSTR(ItmCD, 1, 2), DivCD = 'PH'"));
        receiveLines(*s.catalogDb, s.firm.siteCode, s.yearCode.toInt(), s.userName, QStringLiteral("PH"),
                     {{QStringLiteral("RM0002"), QStringLiteral("W1")}}, QDate::currentDate());
        // A received line for the transfer without testing, and a rejected lot for the return.
        receiveLines(*s.catalogDb, s.firm.siteCode, s.yearCode.toInt(), s.userName, QStringLiteral("PH"),
                     {{QStringLiteral("PM0001"), QStringLiteral("T1")}}, QDate::currentDate(), QStringLiteral("PM"));
        s.catalogDb->exec(QStringLiteral("INSERT INTO testreqgen (DepCD, TrnType, DivCD, AcYr, reqno, reqdt, billtype, srnno, "
                                         "srndt, ItmCD, mfgcd, partycd, batch, exp, mfg, qty, sqty, grrate, matstatus, arno, ardt) "
                                         "VALUES (?, 22, 'PH', ?, 90, ?, 'RM', 90, ?, 'RM0002', 5, 1, 'R1', '03/2030', '01/2024', "
                                         "10, 0.5, 12.5, 'R-Material Rejected', 'AR/90', ?)"),
                          {s.firm.siteCode, s.yearCode.toInt(), received, received, received});
        // A received line whose test request waits for its sample.
        receiveAndRequest(*s.catalogDb, s.firm.siteCode, s.yearCode.toInt(), s.userName, QStringLiteral("PH"),
                          {{QStringLiteral("RM0001"), QStringLiteral("S1")}}, QDate::currentDate());
        // Two requests sampled: P1 waits for its analytical report; A1 is approved, its lot released
        // and its approved labels open.
        receiveAndRequest(*s.catalogDb, s.firm.siteCode, s.yearCode.toInt(), s.userName, QStringLiteral("PH"),
                          {{QStringLiteral("RM0001"), QStringLiteral("P1")}, {QStringLiteral("RM0001"), QStringLiteral("A1")}},
                          QDate::currentDate());
        SampleStore samples(*s.catalogDb, s.firm.siteCode, s.yearCode.toInt(), s.userName);
        for (const RequestLine& r : samples.pending(QStringLiteral("PH")))
            if (r.batch == QStringLiteral("P1") || r.batch == QStringLiteral("A1")) {
                SampleEntry e = sampleFromRequest(r, QDate::currentDate(), QStringLiteral("ANALYST"));
                e.qty = 0.5;
                samples.save(e);
            }
        s.catalogDb->exec(QStringLiteral("UPDATE testreqgen SET matstatus = 'A-Material Approved', arno = 'RM/A1', ardt = ? "
                                         "WHERE batch = 'A1'"),
                          {QDate::currentDate()});
        s.catalogDb->exec(QStringLiteral("UPDATE lblprn SET AltLock = 1 WHERE Batch = 'A1'"));
        // The logged-in user with his password, and two menu items that rights can grant.
        Passwords::setMinimalCostForTests(true);
        addUser(*s.registryDb, QStringLiteral("ADMIN"), QStringLiteral("ADMIN1"), userTypeFor(kLevelSoftAdmin));
        s.registryDb->exec(QStringLiteral("INSERT INTO USERMENUS (menuof, srno, MenuCap) VALUES "
                                          "('&Supervisor', 1, 'User Master'), ('&Supervisor', 2, 'User Rights')"));
        TarexMDI* mdi = TarexMDI::instance();
        mdi->applySession();
        mdi->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(mdi));
        QCOMPARE(mdi->frameGeometry().size(), kDisplay.size());
    }
    void closeFirm()
    {
        closeEverything();
        delete TarexMDI::existing();
        settle();
        session().catalogDb.reset();
        session().registryDb.reset();
        firm.reset();
    }

private slots:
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
        agreeToItsQuestion(*it->item);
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
            const bool modal = it->item->action == MenuAction::Modal || it->item->action == MenuAction::DayEnd;
            QCOMPARE(form->windowModality() != Qt::NonModal, modal);
        }
        const QStringList off = cutOff(form);
        QVERIFY2(off.isEmpty(), qPrintable(it->form + QStringLiteral(": ") + off.join(QStringLiteral("; "))));

        // Every box with a length limit counts it in characters as the stores do (a masked box's
        // length is its mask's).
        for (QLineEdit* box : form->findChildren<QLineEdit*>()) {
            if (!box->inputMask().isEmpty() || box->maxLength() == QLineEdit().maxLength() ||
                qobject_cast<QAbstractSpinBox*>(box->parentWidget()))
                continue;
            QVERIFY2(characterLimit(box) * 2 == box->maxLength(),
                     qPrintable(QStringLiteral("%1: %2 is limited by its maximum length (%3), not in characters")
                                    .arg(it->form, box->objectName())
                                    .arg(box->maxLength())));
        }
    }

    // The batch record on the display: the product's name, the heading and the master formula
    // number as long as a plant writes them show whole in their boxes, and the requirement grid's
    // headings whole above its columns.
    void batchRecordShowsItsTextsWhole()
    {
        TarexMDI::existing()->trigger(QStringLiteral("Batch Manufacturing Record"));
        QCoreApplication::processEvents();
        auto* f = qobject_cast<PlntSaleBill*>(Screens::openInstance(QStringLiteral("PlntSaleBill")));
        QVERIFY2(f, qPrintable(Msg::lastText()));
        QVERIFY(QTest::qWaitForWindowActive(f->window()));
        const struct {
            QLineEdit* box;
            QString text;
        } texts[] = {{f->TxtName, QStringLiteral("PARACETAMOL 500 MG AND CAFFEINE 30 MG TABLETS")},
                     {f->TxtHead, QStringLiteral("BATCH MANUFACTURING RECORD - GRANULATION")},
                     {f->TxtMstFNo, QStringLiteral("MFR/TAB/PCM/001-02")}};
        for (const auto& t : texts)
            t.box->setText(t.text);
        QTest::qWait(20);
        for (const auto& t : texts) {
            // The box's room for text: its contents less the frame and the text margins a line edit keeps.
            const int room = t.box->contentsRect().width() - t.box->textMargins().left() - t.box->textMargins().right() - 4 -
                             2 * t.box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, t.box);
            const int needed = t.box->fontMetrics().horizontalAdvance(t.text);
            QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1: \"%2\" needs %3 of %4").arg(t.box->objectName(), t.text).arg(needed).arg(room)));
        }
        QHeaderView* heads = f->ReqGrid->horizontalHeader();
        for (int c = 0; c < f->ReqGrid->columnCount(); ++c)
            if (!f->ReqGrid->isColumnHidden(c))
                QVERIFY2(heads->sectionSizeHint(c) <= f->ReqGrid->columnWidth(c),
                         qPrintable(QStringLiteral("\"%1\" needs %2 of %3")
                                        .arg(f->ReqGrid->model()->headerData(c, Qt::Horizontal).toString())
                                        .arg(heads->sectionSizeHint(c))
                                        .arg(f->ReqGrid->columnWidth(c))));
        const QStringList off = cutOff(f);
        QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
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
        agreeToItsQuestion(*it->item);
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
        Db& db = entry.registry ? session().registry() : session().catalogConn();
        if (!entry.count.isEmpty() || entry.outcome) {
            const int before = entry.count.isEmpty() ? 0 : db.scalar(entry.count).toInt();
            const QString outcomeBefore = entry.outcome ? entry.outcome() : QString();
            QTest::keyClicks(cursor, entry.typed);
            entry.complete(form);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
            Msg::queueReplies({true, true});
            QTest::keyClick(QApplication::focusWidget(), entry.key, Qt::AltModifier);
            if (!entry.count.isEmpty())
                QVERIFY2(db.scalar(entry.count).toInt() > before,
                         qPrintable(entry.count + QStringLiteral(" ") + Msg::lastText()));
            if (entry.outcome)
                QVERIFY2(entry.outcome() != outcomeBefore, qPrintable(caption + QStringLiteral(" did nothing: ") + Msg::lastText()));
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

    // The report screens on the stock road's data: each opens as large as the main window's area
    // allows, inside it; every column of its grids shows its heading and its texts whole, each
    // column's figures in one format; where a grid is wider than its view, its key columns stay in
    // view scrolled to its right end. The ledger's preview opens with its frame on the screen.
    void reportScreensShowTheirColumns()
    {
        QFETCH_GLOBAL(QString, backend);
        closeFirm();
        RegisteredFirm roadFirm(backend);
        TRY_DB(roadSession(roadFirm, QStringLiteral("PH")));
        TarexMDI* mdi = showRoadMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(mdi));
        const auto cleanUp = qScopeGuard([this] { closeFirm(); });

        const auto ledger = [](QWidget* w) {
            auto* f = static_cast<LedgerScreen*>(w);
            f->takeMaterial(QStringLiteral("RM0001"));
            f->showLedger();
            return QList<std::pair<ReportGrid*, int>>{{f->PGrid, 2}};
        };
        const struct {
            QString caption, form;
            std::function<QList<std::pair<ReportGrid*, int>>(QWidget*)> show; // the grids and their key columns
        } screens[] = {
            {QStringLiteral("Stock Statement New"), QStringLiteral("StockStatement"),
             [](QWidget* w) {
                 auto* f = static_cast<StockStatement*>(w);
                 f->CmbType->setCurrentIndex(f->CmbType->findText(QStringLiteral("RM")));
                 f->ShowStatement();
                 return QList<std::pair<ReportGrid*, int>>{{f->SGrid, 5}};
             }},
            {QStringLiteral("Stock As on Date"), QStringLiteral("PlntStockAsOnDt"),
             [](QWidget* w) {
                 auto* f = static_cast<PlntStockAsOnDt*>(w);
                 f->BuildCurrentStock();
                 f->ToggleDetailSummary(); // the detail on show
                 return QList<std::pair<ReportGrid*, int>>{{f->SGrid, 2}, {f->CGrid, 2}};
             }},
            {QStringLiteral("RM/PM Material Ledger"), QStringLiteral("PlntItemLedger"), ledger},
            {QStringLiteral("Bin Card"), QStringLiteral("BinCard"), ledger},
        };
        for (const auto& screen : screens) {
            Msg::clearShown();
            mdi->trigger(screen.caption);
            QCoreApplication::processEvents();
            QWidget* form = Screens::openInstance(screen.form);
            QVERIFY2(form, qPrintable(screen.form + QStringLiteral(" did not open: ") + Msg::lastText()));
            QTest::qWait(20); // placements done once the window shows
            // As large as the main window's area allows, inside it.
            if (QWidget* sub = subWindowOf(form)) {
                QCOMPARE(sub->geometry(), mdi->mdiArea()->viewport()->rect());
            } else {
                const QRect framed = framedGeometry(form->window());
                const QRect area = mdi->geometry() & kDisplay;
                QVERIFY2(area.contains(framed), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(screen.form).arg(framed.x()).arg(framed.y()).arg(framed.width()).arg(framed.height())));
                QVERIFY2(framed.width() >= area.width() - 8 && framed.height() >= area.height() - 8, qPrintable(screen.form));
            }
            const auto grids = screen.show(form);
            QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
            for (const auto& [grid, keys] : grids) {
                QVERIFY2(grid->rowCount() > 2, qPrintable(grid->objectName()));
                const QStringList cut = cutColumns(grid);
                QVERIFY2(cut.isEmpty(), qPrintable(screen.form + QStringLiteral(": ") + cut.join(QStringLiteral("; "))));
                // A column's figures in one format: as many decimals in every figure of the column.
                const ReportModel* model = grid->reportModel();
                for (int c = 0; c < model->columnCount(); ++c) {
                    if (model->columns()[c].decimals < 0)
                        continue;
                    for (int r = 0; r < model->rowCount(); ++r) {
                        const QString t = model->text(r, c);
                        static const QRegularExpression figure(QStringLiteral("^-?\\d+(\\.\\d*)?$"));
                        if (figure.match(t).hasMatch())
                            QVERIFY2(t.size() - t.indexOf(QLatin1Char('.')) - 1 == model->columns()[c].decimals && t.contains(QLatin1Char('.')),
                                     qPrintable(QStringLiteral("%1 column %2: %3").arg(screen.form).arg(c).arg(t)));
                    }
                }
                if (!grid->isVisible())
                    continue;
                // The statement's columns run past the window's width: it scrolls, its keys in view.
                if (screen.form == QStringLiteral("StockStatement"))
                    QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
                const QString keysShown = keysKeptInView(grid, keys);
                QVERIFY2(keysShown.isEmpty(), qPrintable(keysShown));
            }
            if (screen.form == QStringLiteral("PlntItemLedger")) {
                QPrintPreviewDialog* preview = static_cast<LedgerScreen*>(form)->print();
                QVERIFY(preview);
                QTest::qWait(20);
                const QRect framed = framedGeometry(preview);
                QVERIFY2(kDisplay.contains(framed), qPrintable(QStringLiteral("preview at %1,%2 %3x%4").arg(framed.x()).arg(framed.y()).arg(framed.width()).arg(framed.height())));
                preview->close();
            }
            closeEverything();
        }
    }

    // The analytical test report's lists: the list for test entry shows its headings, names and
    // batches whole, its number column no wider than it needs.
    void analyticalReportListsShowWhole()
    {
        TarexMDI::existing()->trigger(QStringLiteral("Analytical Test Report Entry"));
        QCoreApplication::processEvents();
        auto* f = qobject_cast<AnalyticalTestReport*>(Screens::openInstance(QStringLiteral("AnalyticalTestReport")));
        QVERIFY2(f, qPrintable(Msg::lastText()));
        QTest::qWait(20);
        QTest::mouseClick(f->CmdSampleList, Qt::LeftButton);
        QVERIFY(f->OGrid->rowCount() > 0);
        for (QTableView* grid : {static_cast<QTableView*>(f->OGrid), static_cast<QTableView*>(f->AGrid)}) {
            const QStringList cut = cutColumns(grid);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        }
        QVERIFY2(f->OGrid->columnWidth(0) < 60, qPrintable(QString::number(f->OGrid->columnWidth(0))));
        const QStringList off = cutOff(f);
        QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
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
    return execOn1280x800(argc, argv, [] { return std::make_unique<TstScreensFit>(); });
}

#include "tst_screens_fit.moc"
