#pragma once
#include "masters/CodeListStore.h" // CodeListEditor
#include "platform/Db.h"

#include <QList>
#include <QString>

namespace tarex {

// A save that the rules of quality control's masters refuse (a second active specification, a
// heading that exists, a level that may not edit ...): the message is for the user as it stands and
// nothing was written. Any other DbError is a failure of the catalog.
class QcRefusal : public DbError {
public:
    explicit QcRefusal(const QString& message) : DbError(message) {}
};

// The test library: the test headings (COMPDATA list 101), the test types (list 102) and the named
// tests of TESTMST, each under a heading, with a limit text. A specification's test rows are picked
// from the library and copied; they keep no reference to it. Headings and tests are never deleted.
namespace TestLibrary {

inline constexpr int kHeadingList = 101;
inline constexpr int kTestTypeList = 102;
inline constexpr int kNameLength = 100;
inline constexpr int kLimitLength = 1000;
inline constexpr int kHeadingLength = 200;

struct ProtocolTest {
    int srNo = 0;        // 0 for a test not saved yet
    int heading = 0;     // HOTcd: SrNo of a COMPDATA entry of list 101
    QString headingText; // read only
    QString name;        // Testnm, as typed
    QString limits;      // TNV, free text of several lines
    int version = 0;     // as loaded: a change saves over only that version
};

// True when a heading of that text exists, compared without regard to case or outer blanks.
bool headingExists(Db& db, const QString& text);
// Adds a heading under the next SrNo of list 101 and returns that SrNo. Refuses (QcRefusal) an empty
// text ("First Fill up the Heading"), a heading that exists in any case ("Name already exists."), an
// over-long text and a level that may not edit masters. One transaction; when another workstation
// takes the same SrNo at the same moment the save is tried again.
int addHeading(Db& db, const QString& text, const CodeListEditor& editor);

// Every library test whose heading is a heading of list 101, by SrNo (byName: by name).
QList<ProtocolTest> tests(Db& db, bool byName = false);
// True when a stored test has this name, blanks around either name ignored.
bool nameTaken(Db& db, const QString& name);
// Saves a test and returns its SrNo: srNo 0 inserts under the next SrNo with the chosen heading;
// otherwise only the name and limit text of that test change (its heading stays). The name is stored
// as typed. Refuses (QcRefusal) a missing heading ("Select Head of Test"), a heading that is not in
// list 101, a blank or over-long name, an over-long limit text, a level that may not edit masters,
// and a change of a test that is not stored. A change goes only over the version the test was loaded
// with (test.version): one another workstation saved since is refused with
// changedElsewhereMessage("Library test N") and nothing is written.
int saveTest(Db& db, const ProtocolTest& test, const CodeListEditor& editor);

} // namespace TestLibrary

} // namespace tarex
