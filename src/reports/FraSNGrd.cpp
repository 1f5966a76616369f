/*
 * Runs a floating material picker that serves a From box, a To box and a Show button owned by the
 * screen. F1 in either box reaches eventFilter, which calls openFrom; that records the box in
 * m_marker, places the frame and fills the list. The list's callbacks then read m_marker to decide
 * which boxes get the code and where the focus goes. The frame is shown only if the list has rows.
 */
#include "reports/FraSNGrd.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "catalog/Session.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace tarex {

FraSNGrd::FraSNGrd(ProductPickerKind kind, QLineEdit* fromBox, QLineEdit* toBox, QWidget* showButton, QWidget* form)
    : QGroupBox(QStringLiteral("Selection of Product"), form), m_kind(kind), m_from(fromBox), m_to(toBox), m_show(showButton)
{
    setObjectName(QStringLiteral("FraSNGrd"));
    TxtICode = new QLineEdit(this);
    TxtICode->setObjectName(QStringLiteral("TxtICode"));
    limitCharacters(TxtICode, 7);
    TxtIName = new QLineEdit(this);
    TxtIName->setObjectName(QStringLiteral("TxtIName"));
    for (QLineEdit* b : {TxtICode, TxtIName})
        upperCaseKeys(b);
    const int codeWidth = twipsToPixels(1100, this), nameWidth = twipsToPixels(4200, this);
    TxtICode->setFixedWidth(codeWidth);
    TxtIName->setFixedWidth(nameWidth);
    auto* g = new QGridLayout(this);
    g->addWidget(TxtICode, 0, 0, Qt::AlignTop);
    g->addWidget(TxtIName, 0, 1, Qt::AlignTop);
    g->setColumnStretch(2, 1);
    g->setRowStretch(1, 1);

    IGrid = new LookupGrid(QStringLiteral("IGrid"), this);
    QList<LookupGrid::Column> columns{{QStringLiteral("Code"), QStringLiteral("itmcd"), codeWidth - twipsToPixels(20, this)},
                                      {QStringLiteral("Name"), QStringLiteral("itmnm"), nameWidth - twipsToPixels(20, this)}};
    if (kind != ProductPickerKind::Statement)
        columns.append({QStringLiteral("Pack"), QStringLiteral("prnpack"), twipsToPixels(1000, this)});
    IGrid->setColumns(columns);
    IGrid->setKeyFields(QStringLiteral("itmcd"), QStringLiteral("itmnm"));
    IGrid->setSource([this](bool byName) {
        // The range is asked for at each fill, so the list follows the screen's current divisions.
        // Without a callback both ends are empty strings.
        const auto [from, to] = divisionRange ? divisionRange() : std::pair<QString, QString>();
        try {
            return productRangeChoices(session().catalogConn(), m_kind, from, to, byName);
        } catch (const DbError& e) {
            // After the message an empty list is returned, so openFrom finds no rows and does not
            // show the frame.
            Msg::error(e.message(), this);
            return QList<QVariantMap>();
        }
    });
    IGrid->attach(TxtICode, TxtIName);
    // A taken row: from the From box into both boxes, from the To box into the To box only.
    IGrid->onChosen = [this](const QVariantMap& row) {
        const QString code = row.value(QStringLiteral("itmcd")).toString().trimmed();
        // Choosing for From also resets To, giving a range of one material that the user can then
        // widen; choosing for To leaves From as it is.
        const bool fromFrom = m_marker == QLatin1String("FP");
        if (fromFrom && m_from)
            m_from->setText(code);
        if (m_to)
            m_to->setText(code);
        hide();
        // The focus follows the order of entry: From leads to To, and To leads to Show. Either may
        // be null if the screen has already destroyed the widget.
        QWidget* next = fromFrom ? static_cast<QWidget*>(m_to.data()) : m_show.data();
        if (next)
            next->setFocus(Qt::OtherFocusReason);
    };
    IGrid->onEscape = [this] {
        hide();
        // Escape in the list returns to the box that opened it and changes neither code.
        if (QLineEdit* back = m_marker == QLatin1String("TP") ? m_to.data() : m_from.data())
            back->setFocus(Qt::OtherFocusReason);
    };
    // Installed after the list's own: Escape in the code or name box goes to Show, the frame stays.
    TxtICode->installEventFilter(this);
    // Qt calls the filter installed last first, so eventFilter sees these keys before the list
    // does, and returning true keeps them from it.
    TxtIName->installEventFilter(this);
    // Both boxes must exist at construction, as they are used here without a check; only later
    // uses allow for their being gone.
    for (QLineEdit* b : {fromBox, toBox}) {
        limitCharacters(b, 7);
        upperCaseKeys(b);
        b->installEventFilter(this);
    }
    // place() reads this width to keep the frame inside the form, so the size is set before the
    // first opening.
    resize(twipsToPixels(7000, this), twipsToPixels(4200, this));
    hide();
}

void FraSNGrd::place()
{
    // The frame's top edge is the screen's; its left edge is the From box's.
    const int top = twipsToPixels(m_kind == ProductPickerKind::Statement ? 1800
                                  : m_kind == ProductPickerKind::AsOnDate ? 1320
                                                                          : 1200,
                                  this);
    QWidget* form = parentWidget();
    // mapTo needs the form to be an ancestor of the From box, at whatever depth of layout.
    const int left = m_from && form ? m_from->mapTo(form, QPoint(0, 0)).x() : 0;
    int x = left;
    // Shifts the frame left when it would pass the form's right edge: at 500 with width 600 in a
    // form of 1000 it moves to 400. A form narrower than the frame gives 0.
    if (form && x + width() > form->width())
        x = qMax(0, form->width() - width());
    move(x, top);
    raise();
}

void FraSNGrd::openFrom(QLineEdit* box)
{
    // Set before the list can answer, since onChosen and onEscape depend on it. Any box other than
    // To counts as From.
    m_marker = box == m_to ? QStringLiteral("TP") : QStringLiteral("FP");
    place();
    IGrid->openAll(false);
    if (IGrid->rowCountShown() > 0) {
        show();
        raise();
        TxtICode->setFocus(Qt::OtherFocusReason);
    }
}

bool FraSNGrd::eventFilter(QObject* watched, QEvent* event)
{
    // The cast below is valid only for key events, so everything else goes to the base class
    // first.
    if (event->type() != QEvent::KeyPress)
        return QGroupBox::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((watched == m_from || watched == m_to) && key == Qt::Key_F1) {
        openFrom(static_cast<QLineEdit*>(watched));
        return true;
    }
    if ((watched == TxtICode || watched == TxtIName) && key == Qt::Key_Escape) {
        if (m_show)
            m_show->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Enter on an empty name means no choice, so the focus moves on to Show. With text in the box
    // the key is passed on instead.
    if (watched == TxtIName && (key == Qt::Key_Return || key == Qt::Key_Enter) && TxtIName->text().trimmed().isEmpty()) {
        if (m_show)
            m_show->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace tarex
