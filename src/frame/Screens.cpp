#include "frame/Screens.h"

#include <QHash>
#include <QMdiSubWindow>
#include <QPointer>

namespace tarex {

namespace {
struct Registry {
    QHash<QString, Screens::Factory> factories;
    QHash<QString, QPointer<QWidget>> open;
};
Registry& reg()
{
    static Registry r;
    return r;
}
} // namespace

namespace Screens {

void add(const QString& formName, Factory factory) { reg().factories.insert(formName, std::move(factory)); }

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

} // namespace tarex
