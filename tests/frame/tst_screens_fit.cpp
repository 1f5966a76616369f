// Every registered screen, opened as its menu item opens it on a 1280x800 display: where it opens
// (maximised child, modal, window of its own) and that every enabled control can be reached, either
// within the visible part of its window or inside a scroll area.
#include "TestSupport.h"
#include "frame/DivisionChooser.h"
#include "frame/FrameScreens.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/Session.h"
#include "frame/TarexMDI.h"
#include "issue/IssueScreens.h"
#include "masters/MasterScreens.h"
#include "qc_analysis/QcAnalysisScreens.h"
#include "qc_requests/QcRequestScreens.h"
#include "receipt/ReceiptScreens.h"
#include "reports/ReportScreens.h"
#include "setup/SetupScreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace tarex;
using namespace tarex::test;

namespace {

const QRect kDisplay(0, 0, 1280, 800);

// A control the user works with (not a label, frame or the parts inside a control).
bool isControl(QWidget* w)
{
    if (!(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
          qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTextEdit*>(w) ||
          qobject_cast<QPlainTextEdit*>(w)))
        return false;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) // a combo's line or a grid's editor
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractItemView*>(p) || qobject_cast<QAbstractSpinBox*>(p))
            return false;
    return true;
}

// The scroll area that holds the control within its window, or null.
QScrollArea* scrollAreaOf(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* s = qobject_cast<QScrollArea*>(p))
            return s;
    return nullptr;
}

QRect rectIn(QWidget* w, QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// The enabled controls of a form that the user cannot reach on the display.
QStringList unreachable(QWidget* form)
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
    const QRect visible = window->rect();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!isControl(w) || !w->isVisible() || !w->isEnabled())
            continue;
        if (QScrollArea* s = scrollAreaOf(w)) {
            if (!visible.contains(rectIn(s, window)))
                out << QStringLiteral("scroll area of %1").arg(w->objectName());
            continue;
        }
        const QRect r = rectIn(w, window);
        if (!visible.contains(r))
            out << QStringLiteral("%1 (%2) at %3,%4 %5x%6 outside %7x%8")
                       .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(visible.width())
                       .arg(visible.height());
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
        firm = std::make_unique<RegisteredFirm>(QStringLiteral("sqlite"));
        Session& s = session();
        s.catalogDb = firm->openCatalog();
        s.firm.siteCode = QStringLiteral("P01");
        s.firm.stateCd = QStringLiteral("27");
        s.firm.divCd = QStringLiteral("PH"); // the chooser picks the division by itself
        s.curYear = firm->years;
        s.yearCode = QStringLiteral("2425");
        s.userName = QStringLiteral("ADMIN");
        s.userLevel = QStringLiteral("SOFTADMIN");
        s.allRights = true;
        s.catalogDb->exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')"));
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
    void everyScreenFits_data()
    {
        QTest::addColumn<QString>("caption");
        for (const Opened& o : screenItems())
            QTest::newRow(qPrintable(o.item->caption)) << o.item->caption;
    }
    void everyScreenFits()
    {
        QFETCH(QString, caption);
        const auto items = screenItems();
        const auto it = std::find_if(items.begin(), items.end(), [&](const Opened& o) { return o.item->caption == caption; });
        QVERIFY(it != items.end());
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
        const QStringList off = unreachable(form);
        QVERIFY2(off.isEmpty(), qPrintable(it->form + QStringLiteral(": ") + off.join(QStringLiteral("; "))));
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
            const QStringList off = unreachable(w);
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
        QVERIFY(scrollAreaOf(form));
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
