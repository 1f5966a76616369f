#include "frame/Screens.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QMdiSubWindow>
#include <QPointer>

namespace tarex {

namespace {
struct Registry {
    QHash<QString, Screens::Factory> factories;
    QHash<QString, Screens::Refusal> refusals;
    QHash<QString, QPointer<QWidget>> open;
};
Registry& reg()
{
    static Registry r;
    return r;
}
} // namespace

namespace Screens {

QString Refusal::messageFor(const QString& modeLetter) const { return modeMessages.value(modeLetter, message); }

void add(const QString& formName, Factory factory, Refusal secondOpening)
{
    reg().factories.insert(formName, std::move(factory));
    reg().refusals.insert(formName, std::move(secondOpening));
}

QString refusalOfSecondOpening(const QString& formName, const QString& modeLetter)
{
    if (!isOpen(formName))
        return {};
    return reg().refusals.value(formName).messageFor(modeLetter);
}

bool available(const QString& formName) { return reg().factories.contains(formName); }

QWidget* openInstance(const QString& formName)
{
    auto it = reg().open.find(formName);
    if (it == reg().open.end() || it.value().isNull())
        return nullptr;
    return it.value();
}

bool isOpen(const QString& formName) { return openInstance(formName) != nullptr; }

QWidget* instance(const QString& formName)
{
    if (QWidget* w = openInstance(formName))
        return w;
    auto f = reg().factories.find(formName);
    if (f == reg().factories.end())
        return nullptr;
    QWidget* w = f.value()();
    if (!w)
        return nullptr;
    if (w->objectName().isEmpty())
        w->setObjectName(formName);
    w->setAttribute(Qt::WA_DeleteOnClose);
    reg().open.insert(formName, w);
    return w;
}

void closeAll()
{
    const auto open = reg().open;
    reg().open.clear();
    for (const QPointer<QWidget>& w : open)
        if (w) {
            QWidget* top = w->parentWidget() && qobject_cast<QMdiSubWindow*>(w->parentWidget()) ? w->parentWidget() : w.data();
            top->close();
        }
}

void clearRegistrations()
{
    closeAll();
    reg().factories.clear();
    reg().refusals.clear();
}

} // namespace Screens

void bringToFront(QWidget* w)
{
    if (!w)
        return;
    QWidget* top = qobject_cast<QMdiSubWindow*>(w->parentWidget()) ? w->parentWidget() : w;
    top->show();
    top->raise();
    top->activateWindow();
}

void centreRaised(QWidget* w)
{
    if (!w)
        return;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = w->frameGeometry().size().expandedTo(w->sizeHint());
    w->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2 - 15);
}

namespace {
class CentreOnShow : public QObject {
public:
    explicit CentreOnShow(QWidget* w) : QObject(w) { w->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            centreRaised(static_cast<QWidget*>(watched));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};
} // namespace

void centreRaisedOnFirstShow(QWidget* w)
{
    if (w)
        new CentreOnShow(w);
}

} // namespace tarex
