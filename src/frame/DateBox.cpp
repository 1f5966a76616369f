#include "frame/DateBox.h"
#include "frame/Session.h"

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

QDate parseShownDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{2})/([0-9]{2})/([1-9][0-9]{3})$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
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

QVariant dateParam(const QDate& date) { return date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate)); }

} // namespace tarex
