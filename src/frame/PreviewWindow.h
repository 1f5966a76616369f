#pragma once
#include "platform/Report.h"

#include <QString>

class QPrintPreviewDialog;
class QWidget;

namespace tarex {

// The preview window of a printout: shown at once at the left edge of the screen, in front and not
// modal, so the user can go on working; it deletes itself when closed. Print from its tool bar; a
// failure to print is told in a message. The window carries the printout's name as its object name.
QPrintPreviewDialog* showPreviewWindow(const ReportDocument& doc, QWidget* parent, const QString& name);

} // namespace tarex
