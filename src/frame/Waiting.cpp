#include "frame/Waiting.h"
#include "frame/LineBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tarex {

Waiting::Waiting(QWidget* owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      m_owner(owner ? owner->window() : QApplication::activeWindow())
{
    setObjectName(QStringLiteral("Waiting"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    LblWait = new QLabel(QStringLiteral("Working please wait ..."), this);
    LblWait->setObjectName(QStringLiteral("LblWait"));
    LblWait->setAlignment(Qt::AlignCenter);
    QFont f = LblWait->font();
    f.setBold(true);
    LblWait->setFont(f);
    QPalette lp = LblWait->palette();
    lp.setColor(QPalette::WindowText, QColor(0, 0, 128));
    LblWait->setPalette(lp);

    PrgWork = new QProgressBar(this);
    PrgWork->setObjectName(QStringLiteral("PrgWork"));
    PrgWork->setTextVisible(false);
    PrgWork->setMaximumHeight(10);
    PrgWork->setRange(0, 0);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 6, 8, 6);
    box->addWidget(LblWait);
    box->addWidget(PrgWork);
    setMinimumSize(twipsToPixels(2115, this), twipsToPixels(630, this));

    TmrFront = new QTimer(this);
    TmrFront->setObjectName(QStringLiteral("TmrFront"));
    TmrFront->setInterval(100);
    connect(TmrFront, &QTimer::timeout, this, &Waiting::tick);

    adjustSize();
    if (m_owner) {
        create();
        if (QWindow* mine = windowHandle())
            mine->setTransientParent(m_owner->windowHandle());
    }
    centreOnOwner();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursor = true;
    show();
    tick();
    TmrFront->start();
    m_sinceRepaint.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

Waiting::~Waiting()
{
    TmrFront->stop();
    hide();
    if (m_cursor)
        QApplication::restoreOverrideCursor();
}

void Waiting::centreOnOwner()
{
    QRect area;
    if (m_owner)
        area = m_owner->frameGeometry();
    else if (QScreen* screen = QApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

void Waiting::tick() { raise(); }

void Waiting::progress(qint64 done, qint64 total)
{
    if (total > 0) {
        // The bar counts in thousandths so that counts beyond an int still show.
        PrgWork->setRange(0, 1000);
        PrgWork->setValue(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
    } else {
        PrgWork->setRange(0, 0);
    }
    refresh();
}

void Waiting::refresh()
{
    // A build calls this for each of its rows: the events are run only when the screen has not been
    // repainted for a while, so that fifty thousand rows do not cost fifty thousand event loops.
    if (m_sinceRepaint.elapsed() < kRepaintMs)
        return;
    m_sinceRepaint.restart();
    // Paint and timers run; the keyboard and mouse wait, so that the work is not started twice.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Waiting::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

} // namespace tarex
