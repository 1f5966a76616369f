/*
 * Builds the concrete code-list screens by pairing a table description with the captions and list
 * columns that suit it. Each constructor hands the pair to the CodeListForm base, names the object
 * and ends with ready(), so the shared form does the finding, listing and saving. The region
 * screen can also swap its pair at run time: a change of the heading's "tag" property reaches
 * setMode() through the event filter.
 */
#include "masters/CodeListScreens.h"

#include <QEvent>
#include <QLabel>

namespace tarex {

namespace {
CodeListScreen divisionScreen()
{
    CodeListScreen s;
    s.title = QStringLiteral("Company Division");
    s.heading = QStringLiteral("Division");
    s.nameLabel = QStringLiteral("Division :");
    s.listLabel = QStringLiteral("Company's Divisions  :");
    s.blankNameMessage = QStringLiteral("Division is not Blank...!");
    s.codeBox = true;
    s.columns = {{QStringLiteral("Code"), QStringLiteral("divcd"), 800},
                 {QStringLiteral("Division Name"), QStringLiteral("divnm"), 4000}};
    return s;
}

// The flag must agree with the table passed beside it, since the column fields are the lower-cased
// keys of that table's rows. Both modes keep the code box, although transporter codes are
// numbered.
CodeListScreen regionScreen(bool transporters)
{
    CodeListScreen s;
    s.title = s.heading = transporters ? QStringLiteral("Transporter") : QStringLiteral("Region");
    s.nameLabel = QStringLiteral("Name :");
    s.listLabel = QStringLiteral("List :");
    s.blankNameMessage = QStringLiteral("Name is not Blank...!");
    s.codeBox = true;
    const QString code = transporters ? QStringLiteral("transcd") : QStringLiteral("regioncd");
    const QString name = transporters ? QStringLiteral("transnm") : QStringLiteral("regionnm");
    s.columns = {{QStringLiteral("Code"), code, 800}, {QStringLiteral("Name"), name, 4000}};
    return s;
}

CodeListScreen numberedScreen(const QString& title, const QString& nameLabel, const QString& listLabel,
                              const QString& blankName, const QString& nameHeading, const CodeListTable& t)
{
    CodeListScreen s;
    s.title = s.heading = title;
    s.nameLabel = nameLabel;
    s.listLabel = listLabel;
    s.blankNameMessage = blankName;
    // Fields are lower-cased to match the row keys, so "MfgNM" is looked up as "mfgnm".
    s.columns = {{QStringLiteral("Code"), t.codeColumn.toLower(), 800}, {nameHeading, t.nameColumn.toLower(), 4000}};
    return s;
}
} // namespace

Division::Division(QWidget* parent) : CodeListForm(CodeLists::divisions(), divisionScreen(), parent)
{
    setObjectName(QStringLiteral("Division"));
    ready();
}

Region::Region(QWidget* parent) : CodeListForm(CodeLists::regions(), regionScreen(false), parent)
{
    setObjectName(QStringLiteral("Region"));
    // Mode and tag are set before the filter is installed, so this first change does not reach
    // setMode().
    m_mode = QStringLiteral("R");
    LblHead->setProperty("tag", m_mode);
    LblHead->installEventFilter(this);
    ready();
}

void Region::setMode(const QString& mode)
{
    // Anything but "T", in either case and with spaces around it, counts as regions: " t " gives
    // "T", "X" gives "R".
    const QString m = mode.trimmed().toUpper() == QStringLiteral("T") ? QStringLiteral("T") : QStringLiteral("R");
    if (LblHead->property("tag").toString() != m)
        LblHead->setProperty("tag", m); // comes back here through the event filter
    // Going from "R" to "T", the setProperty above re-enters this method with the tags equal and
    // makes the switch; the outer call then stops here, so the screen is cleared once.
    if (m == m_mode)
        return;
    m_mode = m;
    const bool transporters = m == QStringLiteral("T");
    // The table goes in first because the clear refills the list from it.
    setTable(transporters ? CodeLists::transporters() : CodeLists::regions(), regionScreen(transporters));
    clearMaster();
}

bool Region::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LblHead && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "tag")
        setMode(LblHead->property("tag").toString());
    return CodeListForm::eventFilter(watched, event);
}

MfgMaster::MfgMaster(QWidget* parent)
    : CodeListForm(CodeLists::manufacturers(),
                   numberedScreen(QStringLiteral("Manufacture Master"), QStringLiteral("Mfg. Name :"),
                                  QStringLiteral("Mfg. List  :"), QStringLiteral("Mfg. is not Blank...!"),
                                  QStringLiteral("Mfg. Name"), CodeLists::manufacturers()),
                   parent)
{
    setObjectName(QStringLiteral("MfgMaster"));
    ready();
}

ThirdPartyMaster::ThirdPartyMaster(QWidget* parent)
    : CodeListForm(CodeLists::thirdParties(),
                   numberedScreen(QStringLiteral("Third Party Master"), QStringLiteral("Third Party Name :"),
                                  QStringLiteral("Third Party List  :"), QStringLiteral("Party is not Blank...!"),
                                  QStringLiteral("Third Party Name"), CodeLists::thirdParties()),
                   parent)
{
    setObjectName(QStringLiteral("ThirdPartyMaster"));
    ready();
}

} // namespace tarex
