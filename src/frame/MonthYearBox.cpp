/*
 * Masks month boxes and reads them by displayText(), since text() drops the untyped positions.
 */
#include "frame/MonthYearBox.h"

#include <QLineEdit>

namespace tarex {

void setupMonthYearBox(QLineEdit* box)
{
    box->setInputMask(QString::fromLatin1(kMonthYearMask));
    box->clear();
}

QString monthYearText(const QLineEdit* box) { return box->displayText(); }

} // namespace tarex
