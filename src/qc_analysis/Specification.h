#pragma once
#include "qc_analysis/TestLibrary.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tarex {

// An analytical specification: for one raw or packing material and one test type, the tests quality
// control performs and their limits; the template of every analytical report of that material.
struct Specification {
    QString number;       // armstno, "yymm/serial" ("2404/001"); empty while not saved
    QString month;        // aryrmnt, "yymm" of the server's date at the save
    int serial = 0;       // arsrno within the month
    QString material;     // itmcd
    QString materialName; // read only (MstItem.ItmNM)
    QString materialMode; // read only (MstItem.Mode)
    QDate activeFrom;     // actfromdt
    QString testType;     // a COMPDATA entry of list 102
    bool deactivated = false;
    QDate deactivatedOn;  // dactfromdt, only for a de-activated one
    QString reference;    // mstrefno, the quality document's specification number
    int version = 0;      // as loaded: a change of the header saves over only that version
};

// One test row of a specification.
struct SpecTest {
    int srNo = 0;          // one series over every specification; 0 for a row not saved yet
    int heading = 0;       // hotsr: SrNo of a COMPDATA entry of list 101
    QString headingText;   // read only
    QString name;          // testnm
    int seq = 0;           // order within the specification
    QString machineName, machineCode;
    QString defaults;      // tdvr: suggested results, one per line
    QString unit;          // tunit
    QString lower, upper;  // tll, tul: digits and "." as typed; may be empty
    QString limits;        // tnv: the limits as printed
    bool bigBox = false;   // bx
    QString remark;
    int version = 0;       // as loaded: a change of the row saves over only that version
};

// Where a change of test rows went. A specification that an analytical report already uses keeps its
// rows as the report saw them: a change of its tests is saved as a new specification (the same
// material, test type and reference, active from the server's date, with the rows changed) and the
// used one is de-activated on that date.
struct TestChange {
    QString specification;     // the specification that now holds the rows
    int srNo = 0;              // the saved row (0 after a delete)
    bool newSpecification = false;
    QString replaced;          // the used specification it replaced
    int copied = 0;            // copyTests: rows copied
    int skipped = 0;           // copyTests: rows of the source the target held already
};

namespace SpecificationStore {

inline constexpr int kReferenceLength = 100;

// "yymm" of a date (April 2024: "2404").
QString monthGroup(const QDate& date);
// The specification number: the month, "/" and the serial of at least three digits.
QString specificationNumber(const QString& month, int serial);

// A specification by number, with its material's name and mode; none when not stored.
std::optional<Specification> load(Db& db, const QString& number);
// The specifications of a material by number; every specification by number.
QList<Specification> ofMaterial(Db& db, const QString& material);
QList<Specification> all(Db& db);
// The active specification of a material and test type (the first by number, should imported
// data hold several).
std::optional<Specification> activeFor(Db& db, const QString& material, const QString& testType);
// The test rows of a specification with their heading texts, by seq (then by serial); rows whose
// heading is not in list 101 are left out, as every reader does.
QList<SpecTest> tests(Db& db, const QString& number);
// True when an analytical report was made against the specification.
bool isUsed(Db& db, const QString& number);

// The materials a specification may be made for (modes RM and PM, de-activated ones too): every
// row as "itmcd", "itmnm", "mode"; by code or by name. One material, or none.
QList<QVariantMap> materials(Db& db, bool byName);
std::optional<QVariantMap> material(Db& db, const QString& code);

// The refusal of a second active specification, as the user reads it.
QString alreadyActiveMessage(const QString& materialName, const QString& testType);

// Creates a specification and returns its number, taken from the server's month inside the save's
// transaction (a clash with another workstation is tried again). Refuses (QcRefusal, nothing
// written): a level that may not edit masters; no material or one that is not RM or PM; no test
// type or one that is not in list 102; no active-from date; an empty or over-long reference; an
// active specification of the same material and test type (alreadyActiveMessage).
QString create(Db& db, const Specification& spec, const CodeListEditor& editor);
// A saved specification changes only its reference, and once its de-activation, over the version it
// was loaded with (`version`): another workstation's change since then is refused with
// changedElsewhereMessage("Specification N") and nothing is written. Refuses an empty reference, a
// specification that is not stored, and a de-activation of one already de-activated or without a
// proper date. An ADMIN presses Modify first (editor.modifyPressed).
void changeReference(Db& db, const QString& number, int version, const QString& reference, const CodeListEditor& editor);
void deactivate(Db& db, const QString& number, int version, const QDate& on, const QString& reference,
                const CodeListEditor& editor);

// Test rows. Each runs in one transaction and refuses (QcRefusal) a level that may not edit masters,
// a specification that is not stored, and one that reports use and that is de-activated already
// (its replacement is where changes go). saveTest: srNo 0 adds the row under the next serial,
// otherwise changes that row of the specification; refuses a missing heading ("Select Head of Test")
// or one not in list 101, a blank name ("Enter test name"), over-long texts and limits that are not
// digits and ".". A change or delete of a row goes only over the version it was loaded with
// (test.version, `version`); a row another workstation changed since is refused with
// changedElsewhereMessage("Test N of specification M").
TestChange saveTest(Db& db, const QString& number, const SpecTest& test, const CodeListEditor& editor);
TestChange deleteTest(Db& db, const QString& number, int srNo, int version, const CodeListEditor& editor);
// Adds to `to` a copy of every listed test row of `from` (in seq order, new serials from the numbering
// service, one transaction) that `to` does not hold yet: a row with the same heading and name
// (blanks around the name and case ignored) is not copied again, so a second copy adds nothing.
// Besides the refusals above, refuses a de-activated target. A used target gets its replacement
// only when there is something to copy.
TestChange copyTests(Db& db, const QString& from, const QString& to, const CodeListEditor& editor);

} // namespace SpecificationStore

} // namespace tarex
