/*
 * Shows the code lists beside the values of the chosen one and lets the user change or add a value
 * through a single text box. Mouse signals and the event filter lead to the same methods:
 * chooseList sets m_list and fills the value grid, takeValue copies a row into the box, and
 * enterChild saves it through CodeValues. What Enter does depends on the box's "tag" property, the
 * number of the taken value, and on m_takenVersion; the two are set together and cleared together
 * by emptyChild.
 */
#include "masters/MasterValues.h"
#include "catalog/Session.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h" // twipsToPixels
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "masters/CodeValues.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarex {

namespace {
constexpr int kNumberColumn = 0;
constexpr int kTextColumn = 1;
// The grid has no column for the version, so it travels on the row's text cell under this role.
constexpr int kVersionRole = Qt::UserRole + 1;

// Leaves out the editable flag, so a text can be changed only through TxtChild and not in the grid
// itself. The grid that receives the item by setItem owns it.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}
} // namespace

MasterValues::MasterValues(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MasterValues"));
    setWindowTitle(QStringLiteral("Master Values"));

    MstGrid = new QTableWidget(this);
    setupRowGrid(MstGrid, QStringLiteral("MstGrid"));
    MstGrid->verticalHeader()->hide();
    MstGrid->setColumnCount(2);
    MstGrid->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Masters")});
    const QList<CodeValues::List> lists = CodeValues::lists();
    MstGrid->setRowCount(lists.size());
    for (int r = 0; r < lists.size(); ++r) {
        // chooseList reads the list number back from this cell's text, so it must stay a plain
        // number.
        MstGrid->setItem(r, 0, cell(QString::number(lists[r].number)));
        MstGrid->setItem(r, 1, cell(lists[r].name));
    }
    MstGrid->setColumnWidth(0, twipsToPixels(800, this));
    MstGrid->setColumnWidth(1, twipsToPixels(2400, this));
    MstGrid->setMinimumWidth(twipsToPixels(3600, this));

    FraValues = new QGroupBox(QStringLiteral("Values List"), this);
    FraValues->setObjectName(QStringLiteral("FraValues"));
    ChlGrid = new QTableWidget(FraValues);
    setupRowGrid(ChlGrid, QStringLiteral("ChlGrid"));
    ChlGrid->verticalHeader()->hide();
    ChlGrid->setColumnCount(2);
    ChlGrid->setHorizontalHeaderLabels({QStringLiteral("SrNo"), QStringLiteral("Values")});
    // The column is hidden but still filled: takeValue needs the number, and an absent item in it
    // marks the empty last row.
    ChlGrid->setColumnHidden(kNumberColumn, true);
    ChlGrid->setColumnWidth(kTextColumn, twipsToPixels(5000, this));
    ChlGrid->horizontalHeader()->setStretchLastSection(true);
    ChlGrid->setMinimumWidth(twipsToPixels(5400, this));
    TxtChild = new QLineEdit(FraValues);
    TxtChild->setObjectName(QStringLiteral("TxtChild"));
    limitCharacters(TxtChild, CodeValues::kTextLength);
    CmdClose = new QPushButton(QStringLiteral("&Close"), this);
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    // In a dialog, Enter can press an auto-default button; without this, Enter in the text box
    // could close the window instead of saving.
    CmdClose->setAutoDefault(false);

    auto* values = new QVBoxLayout(FraValues);
    values->addWidget(ChlGrid, 1);
    values->addWidget(TxtChild);
    auto* grids = new QHBoxLayout;
    grids->addWidget(MstGrid);
    grids->addWidget(FraValues, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdClose);
    auto* box = new QVBoxLayout(this);
    box->addLayout(grids, 1);
    box->addLayout(buttons);
    resize(twipsToPixels(9600, this), twipsToPixels(5400, this));

    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(TxtChild, [this] {
        enterChild();
        return false; // the cursor stays for the next value (or went back to the lists)
    });
    // The filter catches Enter in both grids, where the key stands for the click or double click
    // connected below.
    MstGrid->installEventFilter(this);
    ChlGrid->installEventFilter(this);
    setTabOrder(MstGrid, ChlGrid);
    setTabOrder(ChlGrid, TxtChild);
    setTabOrder(TxtChild, CmdClose);
    connect(MstGrid, &QTableWidget::cellClicked, this, [this](int row, int) { chooseList(row); });
    connect(ChlGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { takeValue(row); });
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::close);

    ChlGrid->setRowCount(1);
    MstGrid->setFocus();
    centreRaisedOnFirstShow(this);
}

Db& MasterValues::db() { return session().catalogConn(); }

bool MasterValues::chooseList(int row)
{
    if (row < 0 || row >= MstGrid->rowCount())
        return false;
    MstGrid->setCurrentCell(row, 0);
    m_list = MstGrid->item(row, 0)->text().toInt();
    // Must come before the new values are shown. If value 3 of list 101 was taken and list 102 is
    // then chosen, a leftover tag would make Enter change value 3 of list 102.
    emptyChild();
    showValues();
    TxtChild->setFocus();
    return true;
}

void MasterValues::showValues()
{
    // The grid is emptied before the read, so after a failed read it holds just the empty row and
    // no values of another list.
    ChlGrid->setRowCount(0);
    try {
        for (const CodeValues::Value& v : CodeValues::values(db(), m_list))
            appendValueRow(v.srNo, v.text, v.version);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    ChlGrid->setRowCount(ChlGrid->rowCount() + 1); // the empty last row
}

// Adds a row while keeping the empty one last; that row is known by having no item in the number
// column. With values in rows 0 to 2 and the empty row at 3, the new value goes in at 3 and the
// empty row moves to 4. While showValues is filling the grid there is no empty row yet, so rows
// simply go to the end.
void MasterValues::appendValueRow(int srNo, const QString& text, int version)
{
    // Before the empty last row when there is one.
    int row = ChlGrid->rowCount();
    if (row > 0 && !ChlGrid->item(row - 1, kNumberColumn))
        --row;
    ChlGrid->insertRow(row);
    ChlGrid->setItem(row, kNumberColumn, cell(QString::number(srNo)));
    QTableWidgetItem* t = cell(text);
    t->setData(kVersionRole, version);
    ChlGrid->setItem(row, kTextColumn, t);
}

bool MasterValues::takeValue(int row)
{
    if (row < 0 || row >= ChlGrid->rowCount() || !ChlGrid->item(row, kNumberColumn))
        return false;
    TxtChild->setProperty("tag", ChlGrid->item(row, kNumberColumn)->text().toInt());
    TxtChild->setText(ChlGrid->item(row, kTextColumn)->text());
    m_takenVersion = ChlGrid->item(row, kTextColumn)->data(kVersionRole).toInt();
    TxtChild->setFocus();
    TxtChild->selectAll();
    return true;
}

void MasterValues::emptyChild()
{
    TxtChild->clear();
    // An invalid QVariant reads as 0 in enterChild, which means that no value is taken and Enter
    // adds.
    TxtChild->setProperty("tag", QVariant());
    m_takenVersion = 0;
}

void MasterValues::enterChild()
{
    if (m_list == 0) {
        Msg::info(QString::fromLatin1(CodeValues::kNoListChosen), this);
        MstGrid->setFocus();
        return;
    }
    if (TxtChild->text().trimmed().isEmpty()) {
        Msg::info(QString::fromLatin1(CodeValues::kBlankText), this);
        TxtChild->setFocus();
        return;
    }
    // Leaving here keeps the text, the tag and the version, so the same Enter can be tried again.
    if (!mayWriteNow(this))
        return;
    const int srNo = TxtChild->property("tag").toInt();
    try {
        if (srNo > 0) {
            CodeValues::change(db(), m_list, srNo, m_takenVersion, TxtChild->text());
            // Reading the list again puts the changed text in its sorted place and gives its row
            // the new version.
            showValues();
            Msg::info(QString::fromLatin1(CodeValues::kUpdated), this);
        } else {
            const CodeValues::Value v = CodeValues::add(db(), m_list, TxtChild->text());
            // The new value goes to the end of the grid, and comes to its sorted place when the
            // list is next read.
            appendValueRow(v.srNo, v.text, v.version);
        }
    } catch (const DbError& e) {
        // The text stays in the box; the list shows what is stored now.
        Msg::error(e.message(), this);
        // The tag and the taken version stay as they were. If another workstation changed the
        // value, it must be taken from the refreshed grid again before a change can succeed.
        showValues();
        TxtChild->setFocus();
        return;
    }
    emptyChild();
    TxtChild->setFocus();
}

// Returning true keeps the grid from handling Enter as well. With no current cell the row is -1,
// which both methods refuse.
bool MasterValues::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == MstGrid) {
                chooseList(MstGrid->currentRow());
                return true;
            }
            if (watched == ChlGrid) {
                takeValue(ChlGrid->currentRow());
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tarex
