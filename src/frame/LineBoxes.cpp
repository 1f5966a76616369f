/*
 * Makes the named boxes of a document screen and lays them out in an entry row. The read-only
 * boxes start as plain line boxes and are then locked, so naming is done in one place. Each box is
 * created under the parent it is given, and layEntryRow later makes the boxes children of its row.
 */
#include "frame/LineBoxes.h"
#include "frame/DateBox.h"
#include "frame/Keyboard.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace tarex {

QLineEdit* lineBox(const QString& name, QWidget* parent, int maxLength)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    if (maxLength > 0)
        limitCharacters(b, maxLength);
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
    // Read-only alone would still let Tab or a click put the cursor here.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QDateEdit* dateBox(const QString& name, QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    takeTypedDates(d); // also where the box stands in no key-filtered form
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
    // Dividing by 1440.0 keeps the fraction for the rounding: 100 twips at 96 dots an inch are
    // 6.67, so 7 pixels, where whole-number division would give 6.
    return qRound(twips * dpi / 1440.0);
}

QLabel* entryCaption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return l;
}

QGridLayout* layEntryRow(QWidget* row, const QList<QPair<QString, QWidget*>>& columns, const QList<int>& widths,
                         bool captions, int stretch)
{
    auto* g = new QGridLayout(row);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(2);
    g->setVerticalSpacing(0);
    // Widths are matched by position: two boxes with widths {75} get least widths of 50 and, from
    // the default of 50, 33.
    for (int i = 0; i < columns.size(); ++i) {
        QWidget* box = columns[i].second;
        box->setParent(row);
        if (captions) {
            g->addWidget(entryCaption(columns[i].first, row), 0, i);
            g->addWidget(box, 1, i);
        } else {
            g->addWidget(box, 0, i);
        }
        // A row wider than the screen's room gives way down to two thirds of each width, so the
        // whole row stays in sight.
        box->setMinimumWidth(widths.value(i, 50) * 2 / 3);
    }
    g->setColumnStretch(stretch, 1);
    return g;
}

} // namespace tarex
