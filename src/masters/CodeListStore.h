#pragma once
#include "platform/Db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace tarex {

// The code lists of the catalog (divisions, regions, transporters, manufacturers, third parties,
// states, cities): small tables of a code, a name, perhaps a column or two more, and the four audit
// columns. Each is described once below; finding, listing and saving are built from the description.

// What a save refuses before it writes: the first failing check, in the order listed, is reported.
struct CodeListCheck {
    enum class Field { Code, Name, Extra };
    Field field;
    QString message;       // shown as it stands
    QString extraColumn;   // Field::Extra: the column that must hold a value
    bool newOnly = false;  // checked only when a new record is inserted
};

struct CodeListTable {
    QString table;
    QString codeColumn;
    QString nameColumn;
    bool numbered = false;     // true: the code is the highest code above 0 plus one, taken at the save
    int codeLength = 0;        // typed codes: at most this many characters
    int nameLength = 25;
    int maxCode = 0;           // numbered codes: the highest code the list may reach (0: no limit)
    QStringList extraColumns;  // further columns the screen writes (in statement order)
    QString listSql;           // the rows of the screen's list, code first; empty: code and name by code
    QList<CodeListCheck> checks;
    QString codeWord = QStringLiteral("Code"); // how messages name a code ("Division code")
};

// The tables. Their checks carry the screens' own messages.
namespace CodeLists {
CodeListTable divisions();
CodeListTable regions();
CodeListTable transporters();
CodeListTable manufacturers();
CodeListTable thirdParties();
CodeListTable states();
CodeListTable cities();
} // namespace CodeLists

// One record of a code list as a screen shows it.
struct CodeListRecord {
    QVariant code;      // text for typed codes, a number for numbered ones; null for a new numbered record
    QString name;
    QVariantMap extra;  // lower-cased column name -> value (null: nothing chosen)
    QString addBy, addDt, modBy, modDt;
    int version = 0;    // as found: an update saves over only that version
};

// Who saves, and whether Modify was pressed on the loaded record.
struct CodeListEditor {
    QString level;
    QString user;
    bool modifyPressed = false;
};

// The store of one code list on one catalog.
class CodeListStore {
public:
    CodeListStore(Db& db, CodeListTable table);

    const CodeListTable& table() const { return m_table; }

    // A code as the list keeps it: typed codes trimmed and upper-cased; numbered codes as a number
    // (a text that is no whole number gives a null QVariant, which finds nothing).
    QVariant normaliseCode(const QVariant& code) const;
    // The record of that code, or none.
    std::optional<CodeListRecord> find(const QVariant& code);
    // The rows of the screen's list (lower-cased column names, the code first).
    QList<QVariantMap> list();

    // The first check the record fails (isNew: the record has not been saved yet), or none.
    std::optional<CodeListCheck> firstFault(const CodeListRecord& record, bool isNew) const;

    // Saves the record in one transaction and returns its code. `loadedCode` null: inserts a new
    // record (a numbered list takes its code here; a typed code already in the list is refused) with
    // Add_By/Add_Dt. Otherwise updates the record of `loadedCode` (its code never changes) with
    // Mod_By/Mod_Dt, only while it holds record.version ("<code word> <code> was changed on another
    // workstation since you opened it; open it again."). Codes and names are stored upper-cased and trimmed; the stamp is the server's
    // clock. The editor's level is checked here as on the buttons. Throws DbError with a message
    // for the user; nothing is written then.
    QVariant save(const CodeListRecord& record, const QVariant& loadedCode, const CodeListEditor& editor);

private:
    QVariant insert(const CodeListRecord& record, const QString& user);
    void update(const CodeListRecord& record, const QVariant& loadedCode, const QString& user);
    // What the columns can hold and what the master set can carry to the sites; DbError names the field.
    void checkStored(const CodeListRecord& record, const QVariant& code) const;

    Db& m_db;
    CodeListTable m_table;
};

// The state and region a head quarter lies in (empty texts when the catalog does not know them).
struct HeadQuarterPlace {
    QString stateCd;
    QString regionCd;
};
HeadQuarterPlace headQuarterPlace(Db& db, const QVariant& hqCode);

} // namespace tarex
