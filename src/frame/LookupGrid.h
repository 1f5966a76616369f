#pragma once
#include "platform/Db.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

class QLineEdit;

namespace tarex {

// The lookup list of a code box and a name box. F1 in either box opens it with all rows (in code
// order from the code box, in name order from the name box); typing in the name box shows the rows
// whose names begin with the typed text (a text that begins no name hides it; a box emptied again
// shows every row by name); Down in a box enters the list on its first row; Enter (or a double
// click) takes the row under the cursor and returns to the box the list was opened from; Escape in
// the list closes it and returns to the name box. The list has no heading row and always ends with
// one empty row, which cannot be taken.
//
// The rows come from a query on the catalog, run afresh each time the list opens or narrows; the
// taken row reaches `onChosen` with its columns as the query named them (lower-cased).
//
//     auto* list = new LookupGrid(QStringLiteral("NGrid"), this);
//     list->setColumns({{"Code", "accode", 90}, {"Name", "name", 260}, {"City", "citynm", 120}});
//     list->setSource(db, "SELECT ... WHERE M.Type = ? ORDER BY M.Accode",
//                         "SELECT ... WHERE M.Type = ? ORDER BY M.Name", {"DPUR"});
//     list->setKeyFields("accode", "name");
//     list->attach(TxtPCode, TxtName);
//     list->onChosen = [this](const QVariantMap& row) { loadParty(row["accode"].toString()); };
class LookupGrid : public QTableWidget {
    Q_OBJECT
public:
    struct Column {
        QString heading;
        QString field; // lower-cased column name of the query
        int width = 100;
    };

    LookupGrid(const QString& objectName, QWidget* form);

    void setColumns(const QList<Column>& columns);
    // Both queries return every row of the list; the second orders by name (empty: the first is used).
    void setSource(Db& db, const QString& byCodeSql, const QString& byNameSql, const QVariantList& params = {});
    void setSource(std::function<QList<QVariantMap>(bool byName)> source);
    // A source that may fail: the failure goes to `onFailure` (the screen's report) and the list
    // shows no rows.
    void setSource(std::function<QList<QVariantMap>(bool byName)> source, std::function<void(const DbError&)> onFailure);
    void setKeyFields(const QString& codeField, const QString& nameField);
    // How typing in the name box narrows the list: names that begin with the typed text (the
    // default), or names that contain it anywhere; and how many non-blank characters must be typed
    // before the list narrows (a shorter text leaves the list as it is).
    enum class Match { BeginsWith, Contains };
    void setNarrowing(Match match, int minimumLength = 1);

    // The boxes this list serves (either may be null).
    void attach(QLineEdit* codeBox, QLineEdit* nameBox);
    QLineEdit* codeBox() const { return m_codeBox; }
    QLineEdit* nameBox() const { return m_nameBox; }

    // The same actions the keys start.
    void openAll(bool byName);             // F1
    void narrowTo(const QString& typed);   // typing in the name box
    void enter();                          // Down: the cursor on the first row
    bool takeCurrent();                    // Enter: false on the empty row
    void dismiss();                        // hides the list, the cursor back in the box it was opened from

    int rowCountShown() const; // rows of data (without the empty last one)
    QVariantMap rowAt(int row) const;

    // The taken row; the list is already hidden and the cursor back in the box it was opened from.
    std::function<void(const QVariantMap&)> onChosen;
    // Escape in the list, after it is hidden and the cursor is back in its box (a screen that sends
    // the cursor elsewhere).
    std::function<void()> onEscape;

    // Suspends type-ahead while a form writes a name into the name box itself (a loaded record).
    void setTypeAheadEnabled(bool on) { m_typeAhead = on; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showRows(const QList<QVariantMap>& rows);
    void closeTo(QLineEdit* back); // hides the list; the cursor, if it was in it, goes to `back`
    void place();
    QList<QVariantMap> readRows(bool byName);

    QList<Column> m_columns;
    std::function<QList<QVariantMap>(bool)> m_source;
    QString m_codeField, m_nameField;
    QPointer<QLineEdit> m_codeBox, m_nameBox;
    QPointer<QLineEdit> m_origin;
    QList<QVariantMap> m_rows;       // rows on show
    QList<QVariantMap> m_byNameRows; // the name-ordered rows read for type-ahead while the list is open
    bool m_haveByName = false;
    bool m_typeAhead = true;
    Match m_match = Match::BeginsWith;
    int m_minimumLength = 1;
};

// The material lookup of a line-entry row: "Code", "Name" and "Pack" of the rows' "itmcd",
// "itmnm" and "ipack", keyed on the code and the name.
LookupGrid* materialLookup(QWidget* form, int nameWidth = 400);
// The lookup of a party (supplier, department, account): "Code", "Name" and "City" of the rows'
// "accode", "name" and "citynm", keyed on the code and the name.
LookupGrid* partyLookup(QWidget* form, int codeWidth = 80, int nameWidth = 320, int cityWidth = 160);

} // namespace tarex
