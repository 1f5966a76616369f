/*
 * Fills list and combo boxes from database tables, selects their entries by code, and keeps the
 * columns of table grids wide enough for their headings. Both kinds of box share one way of
 * reading rows and one normal form for codes, so filling and selecting agree on what counts as
 * equal. For grids, an application-wide event filter gives each table view a small watcher object
 * as it is polished. The watcher gathers column and model changes into one later pass, which
 * widens what is too narrow.
 */
#include "frame/ListHelpers.h"
#include "frame/HeadingRow.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QListWidget>
#include <QTableWidget>
#include <cmath>
#include <functional>

namespace tarex {

namespace {
struct Entry {
    QString text;
    QVariant data;
};

QList<Entry> listRows(Db& db, const QString& nameColumn, const QString& codeColumn, const QString& table)
{
    const QString name = sqlName(nameColumn);
    // The fixed aliases let the rows be read under the same two keys whatever the columns are
    // called.
    const QString sql = QStringLiteral("SELECT %1 AS sn, %2 AS nm FROM %3 ORDER BY %2")
                            .arg(sqlName(codeColumn), name, sqlName(table));
    QList<Entry> out;
    for (const QVariantMap& r : db.rows(sql))
        out.append({variantText(r.value(QStringLiteral("nm"))), r.value(QStringLiteral("sn"))});
    return out;
}

QList<Entry> compDataRows(Db& db, int listNumber)
{
    QList<Entry> out;
    for (const QVariantMap& r :
         db.rows(QStringLiteral("SELECT SrNo, Data FROM COMPDATA WHERE Code = ? ORDER BY Data"), {listNumber}))
        out.append({variantText(r.value(QStringLiteral("data"))), r.value(QStringLiteral("srno"))});
    return out;
}

// Integral item data are kept as numbers, so a code read as 5 or 5.0 or "5" is the same code.
QVariant normalisedData(const QVariant& v)
{
    if (v.isNull())
        return v;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    // Below 9e15 a double still holds every whole number exactly, so the conversion loses nothing.
    // "5.0" becomes 5, while 5.5 and "A5" are returned as they came. Text with leading zeros
    // becomes a number too: "007" is the same code as 7.
    if (ok && std::floor(d) == d && std::fabs(d) < 9e15)
        return QVariant(qlonglong(d));
    return v;
}

bool sameData(const QVariant& a, const QVariant& b)
{
    const QVariant x = normalisedData(a), y = normalisedData(b);
    // A null matches only another null, never an empty text or a 0.
    if (x.isNull() || y.isNull())
        return x.isNull() && y.isNull();
    // Comparing as text lets a number match whatever type the other side came in, once both are
    // normalised.
    return x.toString() == y.toString();
}

void fill(QComboBox* box, const std::function<QList<Entry>()>& read)
{
    box->clear();
    const QList<Entry> entries = read();
    for (const Entry& e : entries)
        box->addItem(e.text, normalisedData(e.data));
    // Qt makes the first item added to an empty combo box current, so the choice is taken back to
    // none here.
    box->setCurrentIndex(-1);
}

void fill(QListWidget* box, const std::function<QList<Entry>()>& read)
{
    box->clear();
    const QList<Entry> entries = read();
    for (const Entry& e : entries) {
        auto* item = new QListWidgetItem(e.text, box);
        item->setData(Qt::UserRole, normalisedData(e.data));
    }
    box->setCurrentRow(-1);
}
} // namespace

void fillList(QComboBox* box, Db& db, const QString& nameColumn, const QString& codeColumn, const QString& table)
{
    fill(box, [&] { return listRows(db, nameColumn, codeColumn, table); });
}

void fillList(QListWidget* box, Db& db, const QString& nameColumn, const QString& codeColumn, const QString& table)
{
    fill(box, [&] { return listRows(db, nameColumn, codeColumn, table); });
}

void fillCompDataList(QComboBox* box, Db& db, int listNumber)
{
    fill(box, [&] { return compDataRows(db, listNumber); });
}

void fillCompDataList(QListWidget* box, Db& db, int listNumber)
{
    fill(box, [&] { return compDataRows(db, listNumber); });
}

bool selectByItemData(QComboBox* box, const QVariant& value)
{
    // The first match wins. When nothing matches, the present selection is left as it was, so a
    // caller wanting none must clear it.
    for (int i = 0; i < box->count(); ++i)
        if (sameData(box->itemData(i), value)) {
            box->setCurrentIndex(i);
            return true;
        }
    return false;
}

bool selectByItemData(QListWidget* box, const QVariant& value)
{
    for (int i = 0; i < box->count(); ++i)
        if (sameData(box->item(i)->data(Qt::UserRole), value)) {
            box->setCurrentRow(i);
            return true;
        }
    return false;
}

QVariant selectedItemData(const QComboBox* box)
{
    return box->currentIndex() < 0 ? QVariant() : box->currentData();
}

void setupRowGrid(QTableView* grid, const QString& objectName)
{
    grid->setObjectName(objectName);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(false);
    // Installing the application filter here as well covers grids that are never set up through
    // this function.
    keepHeadingsWholeEverywhere();
    keepHeadingsWhole(grid);
}

namespace {

// Keeps one grid's shown columns at least as wide as their headings: at once when a column is
// resized, and after any change of the columns or their headings (once the change is done).
class HeadingFloor : public QObject {
public:
    // The grid is the parent, so the watcher goes when the grid does and m_grid stays valid for as
    // long as it is used.
    explicit HeadingFloor(QTableView* grid) : QObject(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("HeadingFloor"));
        QHeaderView* h = grid->horizontalHeader();
        connect(h, &QHeaderView::sectionResized, this, [this](int, int, int size) {
            // Resizes made by apply itself are ignored, or each pass would ask for another. A size
            // of 0 is a column put out of sight and needs no room.
            if (size > 0 && !m_applying)
                later();
        });
        connect(h, &QHeaderView::sectionCountChanged, this, [this] { later(); });
        watchModel();
    }
    void apply()
    {
        // Cleared before the work, and before the early return, so that a change arriving
        // afterwards can ask for a new pass.
        m_pending = false;
        // The grid may have been given another model since the last pass; no signal used here
        // tells of that.
        watchModel();
        QHeaderView* h = m_grid->horizontalHeader();
        if (!h || h->isHidden() || m_applying)
            return;
        m_applying = true;
        for (int c = 0; c < h->count(); ++c)
            keepHeadingWhole(m_grid, c);
        m_applying = false;
    }

private:
    // Several changes in one go lead to a single pass: the first starts a zero timer, and the rest
    // find m_pending set. The pass runs from the event loop, when the change that asked for it is
    // complete, and is dropped if the watcher is destroyed first.
    void later()
    {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] { apply(); });
    }
    void watchModel()
    {
        QAbstractItemModel* model = m_grid->model();
        if (model == m_model)
            return;
        // The old model may live on and serve other views, so its signals are cut off. The
        // QPointer is null if it has been deleted.
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        m_model = model;
        if (!model)
            return;
        connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { later(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { later(); });
        connect(model, &QAbstractItemModel::columnsInserted, this, [this] { later(); });
    }

    QTableView* m_grid;
    QPointer<QAbstractItemModel> m_model;
    bool m_pending = false;
    bool m_applying = false;
};

// Attaches a floor to every grid as it is first polished.
class EveryGrid : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish)
            if (auto* grid = qobject_cast<QTableView*>(watched))
                keepHeadingsWhole(grid);
        // The event is only observed; returning true would keep the polish from reaching the
        // widget.
        return false;
    }
};

} // namespace

void keepHeadingsWhole(QTableView* grid)
{
    if (!grid || !grid->horizontalHeader())
        return;
    // The object name is what finds an existing watcher. HeadingFloor has no Q_OBJECT, so by type
    // alone the search would accept any direct QObject child. This makes repeated calls harmless:
    // they reuse the watcher and just run a pass.
    auto* floor = grid->findChild<HeadingFloor*>(QStringLiteral("HeadingFloor"), Qt::FindDirectChildrenOnly);
    if (!floor) {
        useHeadingRow(grid); // the heading row the floor then watches
        floor = new HeadingFloor(grid);
    }
    floor->apply();
}

void keepHeadingsWholeEverywhere()
{
    // The application owns the filter. When it is destroyed the pointer turns null, and a later
    // call under a new application installs a fresh one.
    static QPointer<EveryGrid> installed;
    if (installed || !qApp)
        return;
    installed = new EveryGrid(qApp);
    qApp->installEventFilter(installed);
}

int headingSpan(const QAbstractItemModel* model, int column)
{
    if (!model)
        return 1;
    const QVariant span = model->headerData(column, Qt::Horizontal, kHeadingSpanRole);
    return span.isValid() ? span.toInt() : 1;
}

int headingWidth(const QTableView* grid, int column)
{
    const QAbstractItemModel* model = grid->model();
    // A span of 0 or a blank heading asks for no room, and the 0 returned makes keepHeadingWhole
    // leave the column alone.
    if (!model || headingSpan(model, column) == 0
        || model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().trimmed().isEmpty())
        return 0;
    return grid->horizontalHeader()->sectionSizeHint(column);
}

void keepHeadingWhole(QTableView* grid, int column)
{
    QHeaderView* h = grid->horizontalHeader();
    const auto shown = [h](int c) { return !h->isSectionHidden(c) && h->sectionSize(c) > 0; };
    const int least = headingWidth(grid, column);
    if (least <= 0)
        return;
    // The columns under the heading that are shown (hidden ones, or ones kept out of sight by a width
    // of nothing, take no part), and the room they have together.
    QList<int> under;
    int room = 0;
    // A heading at column 2 with a span of 3 covers columns 2 to 4, cut off at the last column
    // there is.
    for (int c = column, end = qMin(h->count(), column + qMax(1, headingSpan(grid->model(), column))); c < end; ++c)
        if (shown(c)) {
            under << c;
            room += h->sectionSize(c);
        }
    if (under.isEmpty() || room >= least)
        return;
    const int lacking = least - room;
    for (int i = 0; i < under.size(); ++i) {
        // The remainder goes one pixel at a time to the leftmost columns, so the shares add up
        // exactly: 10 pixels lacking over three columns are given out as 4, 3 and 3.
        const int share = lacking / int(under.size()) + (i < lacking % int(under.size()) ? 1 : 0);
        h->resizeSection(under[i], h->sectionSize(under[i]) + share);
    }
}

void fitColumnsToTexts(QTableView* grid)
{
    QHeaderView* h = grid->horizontalHeader();
    const QAbstractItemModel* model = grid->model();
    if (!model)
        return;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->isColumnHidden(c) || h->sectionSize(c) <= 0)
            continue;
        // QTableView makes sizeHintForColumn protected while the base class has it public, hence
        // the cast; the call still reaches the table's version.
        if (const int widest = static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(c); widest > 0)
            h->resizeSection(c, widest);
    }
    // Fitting to the texts may have narrowed a column below its heading. This runs after all
    // columns are fitted, because a spanning heading counts the widths of several.
    for (int c = 0; c < model->columnCount(); ++c)
        keepHeadingWhole(grid, c);
}

// Qt stacks override cursors, so these objects may be nested; each destructor takes off one
// cursor, also when a scope is left early.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

} // namespace tarex
