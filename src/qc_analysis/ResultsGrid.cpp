/*
 * Shows the tests of a specification as banded rows and takes the observations through editors
 * laid over the observation column. The model holds the rows and works out colours, fonts and the
 * marker on request; the view owns the model and the editors. An editor key reaches eventFilter,
 * which passes the value to enter; that stores it in the model, announces the row and opens the
 * next one. m_editRow ties these together: it names the row being edited, and at -1 placing,
 * entering and key filtering do nothing special.
 */
#include "qc_analysis/ResultsGrid.h"
#include "frame/Keyboard.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

namespace {
const QColor kGreyBand(224, 224, 224);
const QColor kWhiteBand(Qt::white);
const QString kNoHeading = QStringLiteral("N.A.");

// Column captions and widths in twips (0: hidden) of the results grid.
struct ColumnLayout {
    const char* caption;
    int twips;
};
// Entries stand in the order of ResultsModel::Column, which indexes this table. A column added
// there needs its entry at the same place here; a missing last entry would have a null caption and
// width 0, hence be hidden.
const ColumnLayout kColumns[ResultsModel::ColumnCount] = {
    {"Sr", 800},        {"SEQ", 0},   {"HOTSr", 0},    {"Heading", 0},     {"", 0},      {"Protocols of Test", 4500},
    {"Machine Name", 0}, {"Machine Code", 0}, {"", 500}, {"Observation", 4500}, {"Unit", 0}, {"Lower", 0},
    {"Upper", 0},       {"Limits", 4500}, {"Big Text Box", 0}, {"Remark", 0}, {"", 0},   {"", 0}};

// A twip is 1/1440 inch, so 4500 twips at 96 dpi give 300 pixels. Callers in this file halve the
// result, making that column 150 wide.
int pixels(int twips, const QWidget* w) { return qRound(twips * w->logicalDpiX() / 1440.0); }

bool isEnter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }
} // namespace

// --- ResultsModel ------------------------------------------------------------------------------------

int ResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int ResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ResultRow& r = m_rows.at(index.row());
    const SpecTest& t = r.test;
    // The marker depends on the observation and both limits; one value per call keeps text,
    // colour, font and tooltip in agreement.
    const ArRules::Marker mark = r.marker();
    const bool marked = mark != ArRules::Marker::None;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case ColSr: return index.row() + 1;
        case ColSeq: return t.seq;
        case ColHeadingSr: return t.heading;
        case ColHeading: return r.groupStart ? t.headingText : QString();
        case ColTestSr: return t.srNo;
        case ColProtocol: return t.name;
        case ColMachineName: return t.machineName;
        case ColMachineCode: return t.machineCode;
        case ColMarker: return ArRules::markerText(mark);
        case ColObservation: return r.observation;
        case ColUnit: return t.unit;
        case ColLower: return t.lower;
        case ColUpper: return t.upper;
        case ColLimits: return t.limits;
        case ColBigBox: return t.bigBox ? 1 : 0;
        case ColRemark: return t.remark;
        default: return QString();
        }
    case Qt::BackgroundRole:
        return r.band;
    case Qt::ForegroundRole:
        // The marker cell is red in any case, as it has no text to show without a marker; the
        // observation turns red just while it is marked.
        if (index.column() == ColMarker || (index.column() == ColObservation && marked))
            return QColor(Qt::red);
        return QColor(Qt::black);
    case Qt::FontRole:
        if (index.column() == ColProtocol || (index.column() == ColObservation && marked)) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (index.column() == ColMarker) {
            QFont f;
            f.setPointSize(15);
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ColMarker)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        if (index.column() == ColMarker && marked)
            return mark == ArRules::Marker::Below ? QStringLiteral("Below the lower limit")
                                                  : QStringLiteral("Above the upper limit");
        return {};
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Other roles and the vertical header fall through to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(kColumns[section].caption);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ResultsModel::setRows(const QList<ResultRow>& rows)
{
    // The reset brackets tell the view to drop its indexes and selection, since the row count may
    // change with the new list.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void ResultsModel::setObservation(int row, const QString& value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].observation = value;
    // The marker is derived from the observation, so both neighbouring cells must be repainted;
    // naming the observation alone would leave an old marker on screen.
    emit dataChanged(index(row, ColMarker), index(row, ColObservation));
}

// --- ResultsGrid -------------------------------------------------------------------------------------

ResultsGrid::ResultsGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("DTAGrid"));
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Qt's own cell editing stays off because the grid opens its editors itself, in openEditor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(pixels(1500, this) / 2);
    setTabKeyNavigation(false);

    // The editors are children of the viewport, so the cell rectangles from visualRect can be used
    // as their geometry without conversion.
    TxtValue = new QLineEdit(viewport());
    TxtValue->setObjectName(QStringLiteral("TxtValue"));
    CmbValue = new QComboBox(viewport());
    CmbValue->setObjectName(QStringLiteral("CmbValue"));
    CmbValue->setEditable(true);
    // Typed text that is not in the list is accepted as an observation but not added to the
    // choices.
    CmbValue->setInsertPolicy(QComboBox::NoInsert);
    CmbValue->setMaxVisibleItems(12);
    FraTest = new QFrame(viewport());
    FraTest->setObjectName(QStringLiteral("FraTest"));
    FraTest->setFrameShape(QFrame::Box);
    FraTest->setAutoFillBackground(true);
    auto* box = new QVBoxLayout(FraTest);
    box->setContentsMargins(4, 4, 4, 4);
    TxtBBx = new QPlainTextEdit(FraTest);
    TxtBBx->setObjectName(QStringLiteral("TxtBBx"));
    // Tab leaves the box instead of putting a tab character into the observation.
    TxtBBx->setTabChangesFocus(true);
    auto* hint = new QLabel(QStringLiteral("Press F4 for copy from limits"), FraTest);
    CmdFTClose = new QPushButton(QStringLiteral("F5 - validation"), FraTest);
    CmdFTClose->setObjectName(QStringLiteral("CmdFTClose"));
    box->addWidget(TxtBBx);
    box->addWidget(hint);
    box->addWidget(CmdFTClose);
    for (QWidget* w : {static_cast<QWidget*>(TxtValue), static_cast<QWidget*>(CmbValue), static_cast<QWidget*>(TxtBBx)})
        w->installEventFilter(this);
    // The line edit inside an editable combo box is an object of its own, so it is filtered too
    // and the key is caught whichever of the two receives it.
    CmbValue->lineEdit()->installEventFilter(this);
    connect(CmdFTClose, &QPushButton::clicked, this, [this] { enter(TxtBBx->toPlainText()); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.column() == ResultsModel::ColObservation)
            openEditor(i.row());
    });
    // Needs the editors to exist already, so it comes after they are made.
    hideEditors();
    layOut();
}

void ResultsGrid::layOut()
{
    for (int c = 0; c < ResultsModel::ColumnCount; ++c) {
        const int tw = kColumns[c].twips;
        setColumnHidden(c, tw == 0);
        if (tw > 0)
            setColumnWidth(c, pixels(tw, this) / 2);
    }
    // The protocol column takes up the width the others leave, overriding the width set in the
    // loop.
    horizontalHeader()->setSectionResizeMode(ResultsModel::ColProtocol, QHeaderView::Stretch);
}

// Each group start flips the band colour, the first row included. With the last band white,
// headings 1, 1, 2 give grey, grey, white; the next specification then starts grey, so its first
// group differs from the last one shown.
void ResultsGrid::setTests(const QList<SpecTest>& tests)
{
    hideEditors();
    QList<ResultRow> rows;
    rows.reserve(tests.size());
    bool grey = m_lastBandGrey;
    for (int i = 0; i < tests.size(); ++i) {
        ResultRow r;
        r.test = tests.at(i);
        // A new heading starts a group; every "N.A." row is a group of its own.
        r.groupStart = i == 0 || tests.at(i).heading != tests.at(i - 1).heading || tests.at(i).headingText == kNoHeading;
        if (r.groupStart)
            grey = !grey;
        r.band = grey ? kGreyBand : kWhiteBand;
        rows.append(r);
    }
    // An empty list banded nothing, so the remembered colour stays.
    if (!rows.isEmpty())
        m_lastBandGrey = grey;
    m_model.setRows(rows);
    layOut();
}

bool ResultsGrid::loadSpecification(Db& db, const QString& number)
{
    const QList<SpecTest> tests = SpecificationStore::tests(db, number);
    if (tests.isEmpty())
        return false;
    setTests(tests);
    return true;
}

void ResultsGrid::clearRows()
{
    hideEditors();
    m_model.setRows({});
}

// Goes straight to the model, so putting stored values back does not emit observationEntered.
void ResultsGrid::setObservations(const QHash<int, QString>& byTestSerial)
{
    for (int r = 0; r < m_model.rows().size(); ++r)
        m_model.setObservation(r, byTestSerial.value(m_model.rows().at(r).test.srNo));
}

QList<Observation> ResultsGrid::observations() const
{
    QList<Observation> out;
    // Rows without an observation are included, with an empty text.
    for (int r = 0; r < m_model.rows().size(); ++r) {
        const ResultRow& row = m_model.rows().at(r);
        out.append({row.test.srNo, r + 1, row.observation, row.test.remark});
    }
    return out;
}

// Closes whichever editor is open and drops its unsaved text. Callers that still need the row must
// copy m_editRow first, as it is reset here.
void ResultsGrid::hideEditors()
{
    focusOff(TxtValue);
    TxtValue->hide();
    CmbValue->hide();
    FraTest->hide();
    m_editRow = -1;
}

void ResultsGrid::openEditor(int row)
{
    // Closing comes before the range check, so a row outside the grid leaves no editor open.
    hideEditors();
    if (row < 0 || row >= m_model.rows().size())
        return;
    const ResultRow& r = m_model.rows().at(row);
    m_editRow = row;
    const QModelIndex cell = m_model.index(row, ResultsModel::ColObservation);
    setCurrentIndex(cell);
    scrollTo(cell);
    QWidget* editor = nullptr;
    // The big box takes precedence: a test that has it gets no list even if it has default values.
    if (r.test.bigBox) {
        TxtBBx->setPlainText(r.observation);
        editor = FraTest;
    } else if (const QStringList values = ArRules::defaultValues(r.test.defaults); !values.isEmpty()) {
        CmbValue->clear();
        CmbValue->addItems(values);
        // An observation outside the list gives index -1, which undoes the first item being chosen
        // by addItems. The text is set afterwards because changing the index rewrites it.
        CmbValue->setCurrentIndex(int(values.indexOf(r.observation)));
        CmbValue->setEditText(r.observation);
        editor = CmbValue;
    } else {
        TxtValue->setText(r.observation);
        editor = TxtValue;
    }
    placeEditor();
    editor->show();
    editor->raise();
    // The frame holds the big box but takes no typing itself, so the focus goes to the text box
    // inside.
    QWidget* focus = editor == FraTest ? static_cast<QWidget*>(TxtBBx) : editor;
    focus->setFocus(Qt::OtherFocusReason);
    if (editor == TxtValue)
        focusOn(TxtValue);
}

void ResultsGrid::placeEditor()
{
    if (m_editRow < 0)
        return;
    const QRect cell = visualRect(m_model.index(m_editRow, ResultsModel::ColObservation));
    TxtValue->setGeometry(cell.left(), cell.top(), cell.width(), qMax(cell.height() - 2, TxtValue->sizeHint().height()));
    CmbValue->setGeometry(cell.left(), cell.top(), cell.width(), CmbValue->sizeHint().height());
    const int frameHeight = qMax(cell.height() * 2, 180);
    // Moves the frame up when it would pass the lower edge. A 50 pixel cell at 300 in a 400 pixel
    // viewport gives a frame 180 high, placed at 220 so that it ends at 400.
    const int top = qMin(cell.top(), qMax(0, viewport()->height() - frameHeight));
    FraTest->setGeometry(cell.left(), top, qMax(cell.width(), 320), frameHeight);
}

void ResultsGrid::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    placeEditor();
}

void ResultsGrid::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, so that visualRect gives the cell's new position to
    // placeEditor.
    QTableView::scrollContentsBy(dx, dy);
    placeEditor();
}

void ResultsGrid::store(int row, const QString& value)
{
    // The model is changed before the signal, so a receiver reading the row finds the new value.
    m_model.setObservation(row, value);
    emit observationEntered(row);
}

void ResultsGrid::enter(const QString& value)
{
    // Kept in a local because openEditor and hideEditors both reset m_editRow.
    const int row = m_editRow;
    if (row < 0)
        return;
    store(row, value);
    if (row + 1 < m_model.rows().size()) {
        openEditor(row + 1);
        return;
    }
    // With three rows, entering row 1 opens row 2, and entering row 2 ends up here. The editor is
    // closed before the signal, so receivers see editingRow() at -1.
    hideEditors();
    setCurrentIndex(m_model.index(row, ResultsModel::ColObservation));
    emit entryFinished();
}

void ResultsGrid::keyPressEvent(QKeyEvent* e)
{
    if (isEnter(e)) {
        const QModelIndex i = currentIndex();
        if (i.isValid() && i.column() == ResultsModel::ColObservation)
            openEditor(i.row());
        // Enter is used up in the other columns as well, so it does not travel on to the parent
        // widget.
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

bool ResultsGrid::eventFilter(QObject* watched, QEvent* e)
{
    // Without an open row there is no limits text to read, and at() below would get index -1.
    if (e->type() != QEvent::KeyPress || m_editRow < 0)
        return QTableView::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const QString limits = m_model.rows().at(m_editRow).test.limits;
    if (k->key() == Qt::Key_Escape) {
        const int row = m_editRow;
        hideEditors();
        setCurrentIndex(m_model.index(row, ResultsModel::ColObservation));
        // Focus returns to the grid on the same cell, so Enter opens the editor again.
        setFocus();
        return true;
    }
    if (watched == TxtValue) {
        if (isEnter(k)) {
            enter(TxtValue->text());
            return true;
        }
        // Here F4 just fills the line, which can still be changed before Enter stores it.
        if (k->key() == Qt::Key_F4) {
            TxtValue->setText(limits);
            return true;
        }
    } else if (watched == CmbValue || watched == CmbValue->lineEdit()) {
        if (isEnter(k)) {
            enter(CmbValue->currentText());
            return true;
        }
    } else if (watched == TxtBBx) {
        // Enter is not caught in the big box, so it starts a new line there; F4 and F5 are the
        // storing keys.
        if (k->key() == Qt::Key_F4) {
            TxtBBx->setPlainText(limits);
            enter(limits);
            return true;
        }
        if (k->key() == Qt::Key_F5) {
            enter(TxtBBx->toPlainText());
            return true;
        }
    }
    return QTableView::eventFilter(watched, e);
}

} // namespace tarex
