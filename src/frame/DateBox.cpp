#include "frame/DateBox.h"
#include "catalog/Session.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace tarex {

void setupDateBox(QLineEdit* box)
{
    box->setInputMask(QString::fromLatin1(kDateMask));
    box->clear();
}

QString dateBoxText(const QLineEdit* box) { return box->displayText(); }

bool dateBoxBlank(const QLineEdit* box)
{
    static const QRegularExpression typed(QStringLiteral("[0-9]"));
    return !box->displayText().contains(typed);
}

QDate dateBoxDate(const QLineEdit* box) { return parseShownDate(box->displayText()); }

bool dateBoxAcceptable(const QLineEdit* box) { return dateBoxBlank(box) || dateBoxDate(box).isValid(); }

void setDateBox(QLineEdit* box, const QDate& date)
{
    if (date.isValid())
        box->setText(formatDate(date));
    else
        box->clear();
}


} // namespace tarex
