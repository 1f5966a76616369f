#include "frame/LineBoxes.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace tarex {

QLineEdit* lineBox(const QString& name, QWidget* parent, int maxLength)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    if (maxLength > 0)
        b->setMaxLength(maxLength);
    return b;
}

QLineEdit* shownBox(const QString& name, QWidget* parent, const QString& text)
{
    QLineEdit* b = lineBox(name, parent);
    b->setReadOnly(true);
    b->setAlignment(Qt::AlignRight);
    b->setText(text);
    return b;
}

QLineEdit* displayBox(const QString& name, QWidget* parent)
{
    QLineEdit* b = lineBox(name, parent);
    b->setReadOnly(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QDateEdit* dateBox(const QString& name, QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    return d;
}

QComboBox* comboBox(const QString& name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

int twipsToPixels(int twips, const QWidget* widget)
{
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return qRound(twips * dpi / 1440.0);
}

} // namespace tarex
