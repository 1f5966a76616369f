#pragma once
#include "frame/CancellableWait.h"
#include "platform/Db.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace tarex::test {

// Makes a backup of the catalog take a while (some 32 MB of rows in a table "bulk"), so that Cancel
// can be pressed while it runs.
inline void makeBackupSlow(Db& db)
{
    const bool sqlite = db.backend() == Backend::Sqlite;
    db.exec(sqlite ? QStringLiteral("CREATE TABLE bulk (n INTEGER PRIMARY KEY, b BLOB)")
                   : QStringLiteral("CREATE TABLE bulk (n INTEGER PRIMARY KEY, b BYTEA)"));
    db.exec(sqlite ? QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000) "
                                    "INSERT INTO bulk SELECT n, randomblob(8192) FROM c")
                   : QStringLiteral("INSERT INTO bulk SELECT g, decode(repeat(md5(random()::text), 512), 'hex') "
                                    "FROM generate_series(1, 4000) g"));
}

// While it stands, presses Cancel of the first progress box that shows it, as a user would.
class CancelWhenShown {
public:
    CancelWhenShown()
    {
        m_beat.setInterval(10);
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            for (QWidget* box : QApplication::topLevelWidgets())
                if (!pressed && box->objectName() == QLatin1String("Waiting") && box->isVisible())
                    if (auto* cancel = box->findChild<QPushButton*>(QString::fromLatin1(CancellableWait::kCancelName));
                        cancel && cancel->isVisible()) {
                        pressed = true;
                        QTest::mouseClick(cancel, Qt::LeftButton);
                    }
        });
        m_beat.start();
    }
    bool pressed = false;

private:
    QTimer m_beat;
};

} // namespace tarex::test
