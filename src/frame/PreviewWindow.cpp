/*
 * Opens a printout's preview beside the user's work and leaves it to delete itself on closing.
 */
#include "frame/PreviewWindow.h"
#include "frame/Messages.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QScreen>

namespace tarex {

QPrintPreviewDialog* showPreviewWindow(const ReportDocument& doc, QWidget* parent, const QString& name)
{
    // A print failure can be reported long after this function returned; the QPointer turns null
    // if the parent is gone by then, instead of dangling.
    QPointer<QWidget> owner(parent);
    QPrintPreviewDialog* preview =
        createPreview(doc, parent, [owner](const QString& failure) { Msg::error(failure, owner); });
    preview->setObjectName(name);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setModal(false);
    preview->show();
    if (const QScreen* screen = preview->screen() ? preview->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Only the horizontal position changes; the height on the screen stays.
        preview->move(area.left(), preview->y());
    }
    preview->raise();
    preview->activateWindow();
    return preview;
}

} // namespace tarex
