// What a screen's code lets escape from an event is reported, and the program runs on.
#include "frame/GuardedApplication.h"
#include "frame/Messages.h"
#include "platform/DbError.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <new>
#include <stdexcept>

using namespace tarex;

class TstGuardedApplication : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Msg::setScripted(true);
        Msg::clearShown();
    }

    void escapedFailuresAreReported_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("database") << 0 << QStringLiteral("the catalog refused it");
        QTest::newRow("memory") << 1 << QStringLiteral("There is not enough memory to go on.");
        QTest::newRow("other") << 2 << QStringLiteral("a routine gave up");
    }

    // A button's job throws past its screen: the failure is shown once, and the button works again.
    void escapedFailuresAreReported()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QPushButton button(QStringLiteral("Save"));
        int runs = 0;
        connect(&button, &QPushButton::clicked, [&] {
            ++runs;
            if (kind == 0)
                throw DbError(QStringLiteral("the catalog refused it"));
            if (kind == 1)
                throw std::bad_alloc();
            throw std::runtime_error("a routine gave up");
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_COMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::shown().first().text, message);
        QCOMPARE(Msg::shown().first().icon, Msg::Icon::Critical);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 2);
        QTRY_COMPARE(Msg::shown().size(), 2);
    }

    // A timer's job that fails keeps its timer running.
    void timerFailureIsReported()
    {
        QTimer timer;
        int ticks = 0;
        connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 1)
                throw std::runtime_error("the clock's job failed");
        });
        timer.start(10);
        QTRY_VERIFY(ticks >= 3);
        timer.stop();
        QCOMPARE(Msg::lastText(), QStringLiteral("the clock's job failed"));
    }

    // A timer failing every few milliseconds while its failure's box is up: one box at a time, the
    // failures that came meanwhile counted into one box after it, and none lost or stacked.
    void failuresShownOneAtATime()
    {
        Msg::setScripted(false);
        const auto scriptedAgain = qScopeGuard([] { Msg::setScripted(true); });
        QTimer failing;
        int failures = 0;
        connect(&failing, &QTimer::timeout, [&] {
            ++failures;
            throw std::runtime_error("the clock's job failed");
        });
        QElapsedTimer clock;
        int most = 0;
        QStringList told;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            QList<QMessageBox*> boxes;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    boxes << box;
            most = qMax(most, int(boxes.size()));
            if (clock.elapsed() < 300)
                return;
            failing.stop();
            for (QMessageBox* box : boxes) {
                told << box->text();
                box->accept();
            }
        });
        clock.start();
        failing.start(5);
        watcher.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(!failing.isActive() && told.size() >= 2, 10000);
        QTest::qWait(100); // nothing further comes
        watcher.stop();
        QCOMPARE(most, 1);
        QCOMPARE(told.size(), 2);
        QCOMPARE(told.first(), QStringLiteral("the clock's job failed"));
        QVERIFY2(failures > 10, qPrintable(QString::number(failures)));
        QCOMPARE(told.last(), laterFailuresMessage(failures - 1, QStringLiteral("the clock's job failed")));
    }
};

int main(int argc, char* argv[])
{
    GuardedApplication app(argc, argv);
    TstGuardedApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guarded_application.moc"
