/*
 * Runs a drop-down list of rows under a form's code and name boxes. A source function reads the
 * rows, by code or by name, and F1 or typing in the name box passes them through showRows, which
 * fills, places and shows the grid. The list then takes the keyboard through enter, and
 * takeCurrent hands the chosen row to onChosen. The rows read by name are kept while the list is
 * open, so that further typing filters them without another read. Columns, key fields, source and
 * boxes must be set before the list is first opened.
 */
#include "frame/LookupGrid.h"
#include "frame/ListHelpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

namespace tarex {

LookupGrid::LookupGrid(const QString& objectName, QWidget* form) : QTableWidget(form)
{
    setupRowGrid(this, objectName);
    horizontalHeader()->hide(); // a list without a heading row, its columns as wide as set
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setFocusPolicy(Qt::StrongFocus);
    hide();
    // Leaving the list and its boxes for any other control closes it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // A null new focus means that no widget of the program has it, for instance after
        // switching to another program; the list stays open then.
        if (!isVisible() || !now || now == this || isAncestorOf(now) || now == m_codeBox || now == m_nameBox)
            return;
        if (now->window() != window())
            return; // a message box or another window: the list stays for the return
        hide();
        m_haveByName = false;
        m_byNameRows.clear();
    });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        setCurrentCell(row, 0);
        takeCurrent();
    });
}

void LookupGrid::setColumns(const QList<Column>& columns)
{
    m_columns = columns;
    setColumnCount(columns.size());
    QStringList headings;
    for (int i = 0; i < columns.size(); ++i) {
        headings << columns[i].heading;
        setColumnWidth(i, columns[i].width);
    }
    setHorizontalHeaderLabels(headings);
}

void LookupGrid::setSource(Db& db, const QString& byCodeSql, const QString& byNameSql, const QVariantList& params)
{
    // Only the address of the connection is kept, so it must outlive this list; the statements and
    // parameters are copied.
    Db* d = &db;
    const QString byName = byNameSql.isEmpty() ? byCodeSql : byNameSql;
    m_source = [d, byCodeSql, byName, params](bool name) { return d->rows(name ? byName : byCodeSql, params); };
}

void LookupGrid::setSource(std::function<QList<QVariantMap>(bool)> source) { m_source = std::move(source); }

void LookupGrid::setSource(std::function<QList<QVariantMap>(bool)> source, std::function<void(const DbError&)> onFailure)
{
    // A failed read is reported and then counts as no rows, which makes showRows hide the list.
    m_source = [source = std::move(source), onFailure = std::move(onFailure)](bool byName) {
        try {
            return source(byName);
        } catch (const DbError& e) {
            onFailure(e);
            return QList<QVariantMap>();
        }
    };
}

void LookupGrid::setKeyFields(const QString& codeField, const QString& nameField)
{
    // Keys of a QVariantMap are case-sensitive and the lookups here use lower case, so a source
    // must deliver its field names in lower case.
    m_codeField = codeField.toLower();
    m_nameField = nameField.toLower();
}

void LookupGrid::setNarrowing(Match match, int minimumLength)
{
    m_match = match;
    m_minimumLength = qMax(1, minimumLength);
}

void LookupGrid::attach(QLineEdit* codeBox, QLineEdit* nameBox)
{
    m_codeBox = codeBox;
    m_nameBox = nameBox;
    for (QLineEdit* box : {codeBox, nameBox})
        if (box)
            box->installEventFilter(this);
    // textEdited comes only from the user's typing, not from setText, so filling the box from a
    // chosen row does not open the list again.
    if (nameBox)
        connect(nameBox, &QLineEdit::textEdited, this, [this](const QString& text) {
            // Every change refills the list; a box emptied again shows every row by name.
            const QString typed = text.trimmed();
            if (!m_typeAhead)
                return;
            // With a minimum of 3, "ab" leaves the list as it is and "abc" narrows it.
            if (typed.isEmpty())
                narrowTo(QString());
            else if (typed.size() >= m_minimumLength)
                narrowTo(text);
        });
}

QList<QVariantMap> LookupGrid::readRows(bool byName)
{
    if (!m_source)
        return {};
    return m_source(byName);
}

void LookupGrid::openAll(bool byName)
{
    m_origin = byName ? m_nameBox : m_codeBox;
    const QList<QVariantMap> rows = readRows(byName);
    // Rows read by code are not kept for narrowing, so the next typing in the name box reads them
    // by name.
    m_byNameRows = byName ? rows : QList<QVariantMap>();
    m_haveByName = byName;
    showRows(rows);
}

void LookupGrid::narrowTo(const QString& typed)
{
    m_origin = m_nameBox;
    // Each narrowing starts from the full set read by name, so deleting a letter brings rows back.
    // When nothing matches, showRows hides the list and the next change reads the source again.
    if (!m_haveByName || !isVisible()) {
        m_byNameRows = readRows(true);
        m_haveByName = true;
    }
    QList<QVariantMap> rows;
    for (const QVariantMap& r : m_byNameRows) {
        const QString name = variantText(r.value(m_nameField));
        if (m_match == Match::Contains ? name.contains(typed.trimmed(), Qt::CaseInsensitive)
                                       : name.startsWith(typed, Qt::CaseInsensitive))
            rows.append(r);
    }
    showRows(rows);
}

void LookupGrid::showRows(const QList<QVariantMap>& rows)
{
    m_rows = rows;
    if (rows.isEmpty()) {
        clearContents();
        setRowCount(1);
        hide();
        m_haveByName = false;
        return;
    }
    clearContents();
    // One empty row follows the data: 5 rows give a row count of 6, and takeCurrent refuses row 5.
    setRowCount(rows.size() + 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < m_columns.size(); ++c)
            setItem(r, c, new QTableWidgetItem(variantText(rows[r].value(m_columns[c].field.toLower()))));
    // No row is current until enter or a click picks one, so showing the list chooses nothing.
    setCurrentCell(-1, -1);
    place();
    show();
    raise();
}

void LookupGrid::place()
{
    QWidget* form = parentWidget();
    QLineEdit* anchor = m_codeBox ? m_codeBox : m_nameBox;
    if (!form || !anchor)
        return;
    // The list starts below the lower of the two boxes, so it covers neither.
    int bottom = 0;
    for (QLineEdit* b : {m_codeBox.data(), m_nameBox.data()})
        if (b)
            bottom = qMax(bottom, b->mapTo(form, QPoint(0, b->height())).y());
    const QPoint topLeft(anchor->mapTo(form, QPoint(0, 0)).x(), bottom + 2);
    int width = 2 * frameWidth() + 2;
    for (const Column& c : m_columns)
        width += c.width;
    const int rows = qMin(rowCount(), 12);
    const int height = 2 * frameWidth() + rows * verticalHeader()->defaultSectionSize() + 4;
    QRect r(topLeft, QSize(width, height));
    // A list 404 wide at x 500 in a form 800 wide moves left to 396; one wider than the form
    // starts at 0.
    if (r.right() > form->width())
        r.moveLeft(qMax(0, form->width() - r.width()));
    // The height is cut to what the form has left below the boxes, but not to less than three
    // rows.
    if (r.bottom() > form->height())
        r.setHeight(qMax(verticalHeader()->defaultSectionSize() * 3, form->height() - r.top()));
    setGeometry(r);
}

void LookupGrid::enter()
{
    if (!isVisible() || m_rows.isEmpty())
        return;
    raise();
    setFocus(Qt::OtherFocusReason);
    setCurrentCell(0, 0);
    selectRow(0);
}

// Leaves out the empty last row; closing the list does not reset it.
int LookupGrid::rowCountShown() const { return m_rows.size(); }

QVariantMap LookupGrid::rowAt(int row) const { return row >= 0 && row < m_rows.size() ? m_rows[row] : QVariantMap(); }

bool LookupGrid::takeCurrent()
{
    const int row = currentRow();
    if (row < 0 || row >= m_rows.size())
        return false; // the empty last row
    const QVariantMap chosen = m_rows[row];
    // The list is closed and the focus given back before onChosen runs, so a focus set by that
    // handler stays.
    dismiss();
    if (onChosen)
        onChosen(chosen);
    return true;
}

void LookupGrid::dismiss() { closeTo(m_origin ? m_origin.data() : (m_nameBox ? m_nameBox.data() : m_codeBox.data())); }

void LookupGrid::closeTo(QLineEdit* back)
{
    // Read before hiding, because a hidden widget loses the focus. If the user is still in a box,
    // the focus is left alone.
    const bool hadFocus = hasFocus();
    hide();
    m_haveByName = false;
    m_byNameRows.clear();
    if (hadFocus && back)
        back->setFocus(Qt::OtherFocusReason);
}

void LookupGrid::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        takeCurrent();
        return;
    case Qt::Key_Escape:
        // Escape in the list returns to the name box, whichever box opened it.
        closeTo(m_nameBox ? m_nameBox.data() : m_codeBox.data());
        if (onEscape)
            onEscape();
        return;
    default:
        QTableWidget::keyPressEvent(event);
    }
}

bool LookupGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_codeBox && watched != m_nameBox))
        return QTableWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys with Shift, Ctrl or Alt go on to the box; the keypad flag alone does not count as a
    // modifier.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_F1:
        openAll(watched == m_nameBox);
        return true;
    case Qt::Key_Down:
        if (isVisible()) {
            enter();
            return true;
        }
        return false;
    // Escape is swallowed only while the list is open; otherwise the box receives it as usual.
    case Qt::Key_Escape:
        if (isVisible()) {
            dismiss();
            return true;
        }
        return false;
    default:
        return false;
    }
}

LookupGrid* materialLookup(QWidget* form, int nameWidth)
{
    // The form owns the list as its parent; the caller still has to set the source and attach the
    // boxes.
    auto* list = new LookupGrid(QStringLiteral("IGrid"), form);
    list->setColumns({{QStringLiteral("Code"), QStringLiteral("itmcd"), 80},
                      {QStringLiteral("Name"), QStringLiteral("itmnm"), nameWidth},
                      {QStringLiteral("Pack"), QStringLiteral("ipack"), 70}});
    list->setKeyFields(QStringLiteral("itmcd"), QStringLiteral("itmnm"));
    return list;
}

LookupGrid* partyLookup(QWidget* form, int codeWidth, int nameWidth, int cityWidth)
{
    auto* list = new LookupGrid(QStringLiteral("NGrid"), form);
    list->setColumns({{QStringLiteral("Code"), QStringLiteral("accode"), codeWidth},
                      {QStringLiteral("Name"), QStringLiteral("name"), nameWidth},
                      {QStringLiteral("City"), QStringLiteral("citynm"), cityWidth}});
    list->setKeyFields(QStringLiteral("accode"), QStringLiteral("name"));
    return list;
}

} // namespace tarex
