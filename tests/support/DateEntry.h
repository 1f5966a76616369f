#pragma once
// Dates entered into a date box the ways a user enters them: typed, pasted by Ctrl+V or by the
// context menu's Paste, dropped, or committed by an input method, then corrected with the arrows,
// Home, Delete, Backspace and the selection, and the box left with Tab. One table of such entries is
// run against every kind of date box (a plain form's, a document screen's voucher date, a report's
// period).
#include "frame/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

namespace tarex::test {

enum class DateRoute { Typed, CtrlV, MenuPaste, Dropped, InputMethod };

struct DateEntry {
    const char* name;
    DateRoute route;
    QString input;  // what arrives
    QString edits;  // then: '<' Left, '^' Home, '#' Delete, '~' Backspace, '>' Shift+Right; any other character typed
    QString shown;  // the text the box is left with (quoted by a refusal)
    QDate taken;    // invalid: refused, the earlier date kept
};

// The table, for a box holding 15/12/`y` and taking any date of the financial year `y`-(`y`+1).
inline QList<DateEntry> dateEntries(int y)
{
    const QString Y = QString::number(y), N = QString::number(y + 1);
    using R = DateRoute;
    return {
        {"typed whole", R::Typed, "31/03/" + N, {}, "31/03/" + N, QDate(y + 1, 3, 31)},
        {"typed with spaces", R::Typed, " 1/4/" + Y + " ", {}, " 1/4/" + Y + " ", QDate(y, 4, 1)},
        {"typed, no such day", R::Typed, "31/04/" + Y, {}, "31/04/" + Y, {}},
        {"typed, a digit too many", R::Typed, "1/4/" + Y + "1", {}, "1/4/" + Y + "1", {}},
        {"typed letters", R::Typed, "abcd", {}, "abcd", {}},
        {"typed digits and letters", R::Typed, "12ab", {}, "12ab", {}},
        {"Home and Delete fix the day", R::Typed, "13/5/" + Y, "^#", "3/5/" + Y, QDate(y, 5, 3)},
        {"Left and Delete fix the month", R::Typed, "1/6/" + Y, "<<<<<<#7", "1/7/" + Y, QDate(y, 7, 1)},
        {"a selected digit typed over", R::Typed, "1/8/" + Y, "^>2", "2/8/" + Y, QDate(y, 8, 2)},
        {"Backspace drops a digit too many", R::Typed, "1/9/" + Y + "9", "~", "1/9/" + Y, QDate(y, 9, 1)},
        {"Home and a digit make it not whole", R::Typed, "31/10/" + Y, "^0", "031/10/" + Y, {}},
        {"Ctrl+V whole", R::CtrlV, "15/06/" + Y, {}, "15/06/" + Y, QDate(y, 6, 15)},
        {"Ctrl+V, no such day", R::CtrlV, "31/04/" + Y, {}, "31/04/" + Y, {}},
        {"Ctrl+V, two-digit year", R::CtrlV, "31/3/" + N.right(2), {}, "31/3/" + N.right(2), {}},
        {"Ctrl+V, six digits", R::CtrlV, "3103" + N.right(2), {}, "3103" + N.right(2), {}},
        {"Ctrl+V, then fixed", R::CtrlV, "31/04/" + Y, "<<<<<<#5", "31/05/" + Y, QDate(y, 5, 31)},
        {"menu Paste, no such day", R::MenuPaste, "29/02/" + N, {}, "29/02/" + N, {}},
        {"menu Paste whole", R::MenuPaste, "1.4." + Y, {}, "1.4." + Y, QDate(y, 4, 1)},
        {"dropped, no such day", R::Dropped, "3104" + Y, {}, "3104" + Y, {}},
        {"dropped whole", R::Dropped, "1-4." + Y, {}, "1-4." + Y, QDate(y, 4, 1)},
        {"input method, no such day", R::InputMethod, "31/04/" + Y, {}, "31/04/" + Y, {}},
        {"input method whole", R::InputMethod, "01/12/" + Y, {}, "01/12/" + Y, QDate(y, 12, 1)},
        {"input method, then a digit too many", R::InputMethod, "02/12/" + Y, "3", "02/12/" + Y + "3", {}},
    };
}

inline QDate dateBeforeEntries(int y) { return QDate(y, 12, 15); }

// Enters `e` into `box`, which has the cursor, and presses Tab.
inline void enterDate(QDateEdit* box, const DateEntry& e)
{
    QLineEdit* text = box->findChild<QLineEdit*>();
    QVERIFY(text);
    switch (e.route) {
    case DateRoute::Typed: QTest::keyClicks(box, e.input); break;
    case DateRoute::CtrlV:
        QGuiApplication::clipboard()->setText(e.input);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        break;
    case DateRoute::MenuPaste: {
        QGuiApplication::clipboard()->setText(e.input);
        bool pasted = false;
        QTimer::singleShot(0, box, [&pasted] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                if (a->text().startsWith(QLatin1String("&Paste")) && a->isEnabled()) {
                    a->trigger();
                    pasted = true;
                }
            menu->close();
        });
        QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, text->rect().center(), text->mapToGlobal(text->rect().center()));
        QApplication::sendEvent(text, &menuAsked);
        QVERIFY2(pasted, "the context menu had no Paste");
        // The offscreen display gives the activation back to no window once a menu closes, where a
        // desktop gives it back to the window of the menu.
        box->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box->window()));
        break;
    }
    case DateRoute::Dropped: {
        QVERIFY2(box->acceptDrops(), "the box takes no drop");
        QMimeData dragged;
        dragged.setText(e.input);
        const QPoint at = box->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QVERIFY2(enter.isAccepted(), "the box refused the drag");
        QDropEvent drop(QPointF(at), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
        break;
    }
    case DateRoute::InputMethod: {
        QInputMethodEvent composed(e.input, {}); // shown while composed
        QApplication::sendEvent(box, &composed);
        QInputMethodEvent committed;
        committed.setCommitString(e.input);
        QApplication::sendEvent(box, &committed);
        break;
    }
    }
    for (const QChar c : e.edits) {
        switch (c.unicode()) {
        case '<': QTest::keyClick(box, Qt::Key_Left); break;
        case '^': QTest::keyClick(box, Qt::Key_Home); break;
        case '#': QTest::keyClick(box, Qt::Key_Delete); break;
        case '~': QTest::keyClick(box, Qt::Key_Backspace); break;
        case '>': QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier); break;
        default: QTest::keyClicks(box, QString(c)); break;
        }
    }
    QCOMPARE(text->text(), e.shown); // shown as it is, until the box is left
    QTest::keyClick(box, Qt::Key_Tab);
}

// What leaving the box after `e` must do: the date taken and the cursor gone on with no message, or
// the refusal quoting all that was entered, the earlier date kept and the cursor left in the box.
inline void checkDateEntered(QDateEdit* box, const DateEntry& e, const QDate& earlier)
{
    QTest::qWait(10); // the screen's own checks of a box left come once the cursor has landed
    const auto inBox = [box] { return QApplication::focusWidget() == box || box->isAncestorOf(QApplication::focusWidget()); };
    if (e.taken.isValid()) {
        QCOMPARE(box->date(), e.taken);
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        QVERIFY2(!inBox(), "one Tab did not leave the box");
        return;
    }
    QCOMPARE(box->date(), earlier);
    QCOMPARE(box->findChild<QLineEdit*>()->text(), earlier.toString(QStringLiteral("dd/MM/yyyy")));
    QCOMPARE(Msg::shown().size(), 1);
    QVERIFY2(Msg::lastText().startsWith(QLatin1Char('"') + e.shown + QLatin1Char('"')), qPrintable(Msg::lastText()));
    QVERIFY2(Msg::lastText().endsWith(QStringLiteral("The date stays %1.").arg(earlier.toString(QStringLiteral("dd/MM/yyyy")))),
             qPrintable(Msg::lastText()));
    QVERIFY(inBox());
}

} // namespace tarex::test
