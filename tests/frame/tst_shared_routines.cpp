/*
 * Checks the shared input routines for boxes, dates, amounts, converters and lists, mostly by
 * driving real widgets with simulated keys. Most tests are table driven: a function ending in
 * _data fills rows, and the function of the same name runs once for each row and fetches the
 * columns by name. The date tests share one pattern: show a window, wait until it is active, type,
 * leave the box, then compare the date, the focus and the messages recorded by Msg. That record is
 * shared between tests, so those that read it switch scripting on and clear it first. The list
 * test runs against real scratch databases, once per backend row.
 */
#include "DateEntry.h"
#include "TestSupport.h"
#include "catalog/AmountInWords.h"
#include "catalog/Session.h"
#include "frame/DateBox.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/MonthYearBox.h"
#include "frame/Waiting.h"
#include "platform/Columns.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

using namespace tarex;
using namespace tarex::test;

// Qt Test finds the private slots through the meta-object and runs them in turn, pairing each with
// its _data function by name, so renaming one of a pair means renaming the other. The home member
// lives as long as the test object and so spans the whole run.
class TstSharedRoutines : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // ---- month and year

    // Every entry of a month box: accepted with its date, accepted as a month not given (no date,
    // the text kept as typed), or refused.
    void monthYear_data()
    {
        // These column names and types must match the QFETCH lines of monthYear() exactly, since a
        // mismatch shows only when the test runs. Two columns give three outcomes: true with a
        // date, true with an invalid date (month not given), and false.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QDate>("date"); // invalid: stored as no date
        QTest::newRow("december") << "12/2014" << true << QDate(2014, 12, 1);
        QTest::newRow("april") << "04/2014" << true << QDate(2014, 4, 1);
        QTest::newRow("january") << "01/2030" << true << QDate(2030, 1, 1);
        QTest::newRow("no month given") << "00/0000" << true << QDate();
        // A month of 00 counts as not given even beside a real year, so the year alone yields no
        // date. The year must still be complete: 00/_014 further down is refused.
        QTest::newRow("year without month") << "00/2014" << true << QDate();
        QTest::newRow("month 13") << "13/2014" << false << QDate();
        QTest::newRow("one digit month") << "1_/2014" << false << QDate();
        QTest::newRow("blank first digit") << "_1/2014" << false << QDate();
        QTest::newRow("year unfinished") << "04/201_" << false << QDate();
        QTest::newRow("year blank at front") << "04/_014" << false << QDate();
        QTest::newRow("no month, year unfinished") << "00/_014" << false << QDate();
        QTest::newRow("three-digit year") << "04/0999" << false << QDate();
        QTest::newRow("no slash") << "04-2014" << false << QDate();
        QTest::newRow("no slash, no month") << "00-0000" << false << QDate();
        QTest::newRow("untouched mask") << "__/____" << false << QDate();
        QTest::newRow("empty") << "" << false << QDate();
        QTest::newRow("too long") << "04/20145" << false << QDate();
        QTest::newRow("letters") << "AB/2014" << false << QDate();
    }
    // One row drives four routines that have to agree. The expected result of isMonthNotGiven is
    // derived rather than stored: 00/2014 is valid without a date and so expects true, while
    // 13/2014 has no date either but is refused and expects false.
    void monthYear()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QDate, date);
        QCOMPARE(isValidMonthYear(text), valid);
        QCOMPARE(isMonthNotGiven(text), valid && !date.isValid());
        // A refused text and a month not given both yield an invalid date, so the date alone
        // cannot tell a caller which of the two it has.
        QCOMPARE(monthYearDate(text), date);
        const QVariant param = monthYearToSqlDate(text);
        if (date.isValid()) {
            QCOMPARE(param.toDate(), date);
        } else {
            QVERIFY(param.isNull()); // binds as NULL, never a zero date
            // A null value still carries the QDate type, so the parameter stays typed as a date
            // when there is nothing to store.
            QCOMPARE(param.metaType(), QMetaType(QMetaType::QDate));
        }
        // The masked box keeps what was typed, and that text is what gets stored.
        QLineEdit box;
        setupMonthYearBox(&box);
        box.setText(text);
        // Only accepted texts are compared, because the mask may reshape one that does not fit it,
        // such as AB/2014 or 04/20145.
        if (valid)
            QCOMPARE(monthYearText(&box), text);
    }

    // An empty message means the pair is accepted. Expiry in the month of manufacture is allowed;
    // only an earlier month is refused.
    void monthYearPair_data()
    {
        QTest::addColumn<QString>("mfg");
        QTest::addColumn<QString>("exp");
        QTest::addColumn<QString>("message");
        QTest::newRow("fine") << "04/2014" << "03/2017" << "";
        QTest::newRow("same month") << "04/2014" << "04/2014" << "";
        QTest::newRow("bad mfg") << "13/2014" << "03/2017" << "Please enter valid manufaturing month & year";
        QTest::newRow("bad exp") << "04/2014" << "__/____" << "Please enter valid expiry month & year";
        QTest::newRow("exp first") << "04/2014" << "03/2014" << "Expiry is not less than manufaturing month & year";
        // The year has to be compared before the month: 12/2014 is earlier than 01/2015 although
        // 12 is greater than 1.
        QTest::newRow("exp year earlier") << "01/2015" << "12/2014" << "Expiry is not less than manufaturing month & year";
        // A month not given is never compared: either side may lack its month.
        QTest::newRow("no mfg month") << "00/0000" << "03/2014" << "";
        QTest::newRow("no exp month") << "04/2014" << "00/0000" << "";
        QTest::newRow("neither month") << "00/0000" << "00/0000" << "";
        // The year 2013 lies before 2014, yet the pair passes, since an expiry without its month
        // takes no part in the comparison.
        QTest::newRow("exp year only") << "04/2014" << "00/2013" << "";
        QTest::newRow("partial mfg year") << "04/_014" << "00/0000" << "Please enter valid manufaturing month & year";
        QTest::newRow("partial exp year") << "00/0000" << "04/_014" << "Please enter valid expiry month & year";
    }
    void monthYearPair()
    {
        QFETCH(QString, mfg);
        QFETCH(QString, exp);
        QFETCH(QString, message);
        QCOMPARE(monthYearMessage(checkMonthYears(mfg, exp)), message);
        // The yes-or-no routine must be true for just those pairs whose message is the one about
        // order. That message is the only one here that begins with "Expiry"; the refusals of a
        // bad month or year begin with "Please", so for them this must be false.
        QCOMPARE(expiryBeforeManufacturing(mfg, exp), message.startsWith(QStringLiteral("Expiry")));
    }

    // What a person types into the masked box is what the check sees.
    // The period a report screen opens with, inside the login year whatever today is.
    void reportPeriods_data()
    {
        // A login year such as 2026-2027 runs from 1 April 2026 to 31 March 2027. The period
        // starts on its first day and ends today when today falls inside it; otherwise it covers
        // the whole year, whether that year is over or still to come.
        QTest::addColumn<QString>("year");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("today inside the year") << "2026-2027" << QDate(2026, 12, 15) << QDate(2026, 4, 1) << QDate(2026, 12, 15);
        QTest::newRow("year's first day") << "2026-2027" << QDate(2026, 4, 1) << QDate(2026, 4, 1) << QDate(2026, 4, 1);
        QTest::newRow("year's last day") << "2026-2027" << QDate(2027, 3, 31) << QDate(2026, 4, 1) << QDate(2027, 3, 31);
        QTest::newRow("year not begun") << "2027-2028" << QDate(2026, 12, 15) << QDate(2027, 4, 1) << QDate(2028, 3, 31);
        QTest::newRow("year ended") << "2024-2025" << QDate(2026, 12, 15) << QDate(2024, 4, 1) << QDate(2025, 3, 31);
        // Without a login year the start is worked out from today: 10 February 2027 comes before
        // April, so the year holding it began on 1 April 2026.
        QTest::newRow("no year") << "" << QDate(2027, 2, 10) << QDate(2026, 4, 1) << QDate(2027, 2, 10);
    }
    void reportPeriods()
    {
        QFETCH(QString, year);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const DatePeriod p = reportPeriod(year, today);
        QCOMPARE(p.from, from);
        QCOMPARE(p.to, to);
    }

    // A whole date typed into a date box is its date, however the box stood (a 31 typed while the box
    // shows June); anything else typed is refused by name and the box keeps its earlier date, with the
    // cursor, whatever its own sections would have made of the keys on the way.
    void typedDates_data()
    {
        // The shown column is the date the box holds before the typing. It is also the date that
        // must still be there after a refusal, so it is part of the expected result and not only a
        // starting point.
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date"); // invalid: refused
        const QDate dec(2026, 12, 15), june(2027, 6, 30);
        QTest::newRow("over december") << dec << "31/03/2028" << QDate(2028, 3, 31);
        QTest::newRow("31 over june") << june << "31/03/2028" << QDate(2028, 3, 31);
        QTest::newRow("digits only") << june << "31032028" << QDate(2028, 3, 31);
        QTest::newRow("one-digit day and month") << june << "1/4/2027" << QDate(2027, 4, 1);
        QTest::newRow("dashes") << dec << "02-05-2027" << QDate(2027, 5, 2);
        // A whole date is also checked against the calendar. February 2028 has 29 days, so the
        // 31st is refused, and 2027 is no leap year, so its 29th is refused too. The rows of eight
        // digits below repeat this for the form without separators.
        QTest::newRow("no such day") << june << "31/02/2028" << QDate();
        QTest::newRow("29 february of no leap year") << dec << "29/02/2027" << QDate();
        // The year needs four digits; neither 28 nor 20 is completed to a century.
        QTest::newRow("two-digit year") << dec << "31/3/28" << QDate();
        QTest::newRow("six digits") << dec << "310328" << QDate();
        QTest::newRow("digits, no leap day") << dec << "29022027" << QDate();
        QTest::newRow("digits, 31 april") << dec << "31042027" << QDate();
        QTest::newRow("short year") << dec << "02/05/20" << QDate();
        QTest::newRow("day only") << dec << "20" << QDate();
    }
    // A cell pasted from a spreadsheet into a single-line box: each tab (or other control character)
    // becomes one blank, the box's own rules (upper case, its length) holding as before.
    void pastedTabsAreBlanks()
    {
        QWidget form;
        auto* box = new QLineEdit(&form);
        upperCaseKeys(box);
        limitCharacters(box, 12);
        auto* list = new QComboBox(&form);
        list->setEditable(true);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(box);
        layout->addWidget(list);
        FieldKeys::install(&form);
        form.show();
        // Keyboard focus is only given within the active window, so the test waits here before it
        // calls setFocus.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QApplication::clipboard()->setText(QStringLiteral("inv\t24\t\t7\r\n9\t0012"));
        box->setFocus();
        box->paste();
        // The carriage return and the line feed each become a blank, hence two before the 9. "INV
        // 24  7  9" is exactly 12 characters, so the limit cuts off the rest of the paste; the
        // combo box has no limit and keeps the 0012.
        QCOMPARE(box->text(), QStringLiteral("INV 24  7  9"));
        list->setFocus();
        list->lineEdit()->paste();
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("inv 24  7  9 0012"));
        box->setText(QStringLiteral("A\tB")); // set by the screen: left to the screen
        QCOMPARE(box->text(), QStringLiteral("A\tB"));
    }

    // Accepted rows end at the early return. Refused rows go on to try the same box twice more: a
    // whole date left with Enter, then a part date left by a mouse focus change.
    void typedDates()
    {
        QFETCH(QDate, shown);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        // With scripting on, the messages are read back through Msg::shown() and Msg::lastText().
        // The record is static and outlives a test, so without the clearing the counts below would
        // include messages from earlier rows.
        Msg::setScripted(true);
        Msg::clearShown();
        QWidget form;
        // Tab follows the order in which the children are created, so the three boxes are made in
        // the sequence before, box, after. The focus checks below depend on it.
        auto* before = new QLineEdit(&form);
        auto* box = new QDateEdit(shown, &form);
        box->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        auto* after = new QLineEdit(&form);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(before);
        layout->addWidget(box);
        layout->addWidget(after);
        FieldKeys::install(&form);
        QList<QDate> changes;
        // Connected after the box has been built with its date, so the list holds only changes
        // caused by the typing.
        connect(box, &QDateEdit::dateChanged, [&](QDate d) { changes << d; });
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab); // as a user comes into it: its text selected
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Tab);
        if (date.isValid()) {
            QCOMPARE(box->date(), date);
            // Exactly one change is expected. Were the keys applied section by section, 31/03/2028
            // typed over 30/06/2027 could pass through other dates, and listeners would react to
            // each of them.
            QCOMPARE(changes, QList<QDate>{date}); // no date on the way
            QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
            return;
        }
        QCOMPARE(box->date(), shown);
        // No change signal may come at all, which also rules out a date that was altered for a
        // moment and then put back.
        QCOMPARE(changes, QList<QDate>{});
        QCOMPARE(box->text(), shown.toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(Msg::shown().size(), 1);
        // The refusal quotes the typing as it was entered, between double quotes, and not a
        // version the box has already reshaped.
        QVERIFY2(Msg::lastText().contains(QLatin1Char('"') + typed + QLatin1Char('"')), qPrintable(Msg::lastText()));
        QVERIFY(Msg::lastText().endsWith(QStringLiteral("The date stays %1.").arg(formatDate(shown))));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box)); // the cursor stays to type again
        // Typed again, whole, it is taken as Enter leaves it; typing left by the mouse is refused all the same.
        QTest::keyClicks(box, QStringLiteral("01042027"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->date(), QDate(2027, 4, 1));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(after));
        box->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(box, QStringLiteral("3/4"));
        after->setFocus(Qt::MouseFocusReason);
        QCOMPARE(box->date(), QDate(2027, 4, 1));
        // Polls instead of comparing at once, as the refusal after a mouse focus change need not
        // be shown by the time setFocus returns. The count is 2 because the record still holds the
        // refusal from the first attempt.
        QTRY_COMPARE(Msg::shown().size(), 2);
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("\"3/4\" is not a whole date")), qPrintable(Msg::lastText()));
    }

    // A box with a minimum and maximum refuses a whole date outside them, naming them, where it would
    // have cut the date to them.
    void typedDateOutsideRange()
    {
        Msg::setScripted(true);
        Msg::clearShown();
        QDateEdit box(QDate(2027, 6, 30));
        box.setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        box.setDateRange(QDate(2027, 4, 1), QDate(2028, 3, 31));
        takeTypedDates(&box);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QTest::keyClicks(&box, QStringLiteral("15/06/2030"));
        QTest::keyClick(&box, Qt::Key_Return);
        // Plain range clamping would have turned 15/06/2030 into 31/03/2028. The box must keep
        // 30/06/2027 instead, the date it held before.
        QCOMPARE(box.date(), QDate(2027, 6, 30));
        QCOMPARE(Msg::lastText(), QStringLiteral("\"15/06/2030\" lies outside the dates this box takes: enter a date from "
                                                 "01/04/2027 to 31/03/2028. The date stays 30/06/2027."));
    }

    // The example a refusal of a part-typed date gives is a date the box takes: followed, in either
    // of its forms, it is taken (a box of the login year 2024-2025, and one with only its own minimum
    // and maximum).
    void aRefusalsExampleIsTaken_data()
    {
        QTest::addColumn<bool>("loginYear");
        // The number doubles as the index of the capture group in the pattern that reads the
        // message, so the values 1 and 2 must keep to the order of the groups there.
        QTest::addColumn<int>("form"); // 1: dd/MM/yyyy, 2: the digits alone
        QTest::newRow("login year, slashes") << true << 1;
        QTest::newRow("login year, digits") << true << 2;
        QTest::newRow("minimum and maximum, digits") << false << 2;
    }
    void aRefusalsExampleIsTaken()
    {
        QFETCH(bool, loginYear);
        QFETCH(int, form);
        Msg::setScripted(true);
        Msg::clearShown();
        QDateEdit box(QDate(2024, 6, 30));
        box.setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        // The two branches set the limits in different ways: one passes a range together with
        // words that describe it, the other uses only the box's own minimum and maximum. In the
        // second, 30/06/2024 lies outside 2019, so Qt moves the box to 31/12/2019 before anything
        // is typed.
        if (loginYear)
            setTypedDateRange(&box, QDate(2024, 4, 1), QDate(2025, 3, 31), QStringLiteral("the login year 2024-2025"));
        else
            box.setDateRange(QDate(2019, 1, 1), QDate(2019, 12, 31));
        takeTypedDates(&box);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QTest::keyClicks(&box, QStringLiteral("3/4"));
        QTest::keyClick(&box, Qt::Key_Return);
        // Expects the example in round brackets in both forms, such as (01/04/2024 or 01042024).
        // Group 1 is the form with slashes and group 2 the eight digits; the two are then parsed
        // and must name the same day.
        static const QRegularExpression example(QStringLiteral("\\((\\d\\d/\\d\\d/\\d{4}) or (\\d{8})\\)"));
        const QRegularExpressionMatch m = example.match(Msg::lastText());
        QVERIFY2(m.hasMatch(), qPrintable(Msg::lastText()));
        const QDate shown = QDate::fromString(m.captured(1), QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(QDate::fromString(m.captured(2), QStringLiteral("ddMMyyyy")), shown);
        // The first refusal is dropped from the record so that the check for an empty one below
        // speaks only of the second entry.
        Msg::clearShown();
        // Typing the example straight back proves it lies inside the limits of this very box; a
        // fixed example could fall outside the year 2019.
        QTest::keyClicks(&box, m.captured(form));
        QTest::keyClick(&box, Qt::Key_Return);
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        QCOMPARE(box.date(), shown);
    }

    // One table of entries, by every route a text reaches a date box, on the shared date box of a
    // form with the keyboard convention: each is taken exactly or refused quoting all of it.
    void dateEntryRoutes_data()
    {
        QTest::addColumn<int>("row");
        // A row carries only its index into the shared list. The test function builds the list
        // again and picks the entry by that index, so both calls must pass the same year or the
        // names and entries would no longer belong together.
        const QList<DateEntry> rows = tarex::test::dateEntries(2024);
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(rows[i].name) << i;
    }
    void dateEntryRoutes()
    {
        QFETCH(int, row);
        const DateEntry e = tarex::test::dateEntries(2024).at(row);
        Msg::setScripted(true);
        Msg::clearShown();
        QWidget form;
        auto* before = new QLineEdit(&form);
        QDateEdit* box = dateBox(QStringLiteral("DtpEDt"), &form);
        auto* after = new QLineEdit(&form);
        auto* layout = new QVBoxLayout(&form);
        for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(box), static_cast<QWidget*>(after)})
            layout->addWidget(w);
        FieldKeys::install(&form);
        // The starting date comes from the same helper that checkDateEntered is given below, so a
        // refused entry can be recognised by the box still holding it.
        box->setDate(dateBeforeEntries(2024));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
        enterDate(box, e);
        checkDateEntered(box, e, dateBeforeEntries(2024));
        // The focus is checked here only for accepted entries, which move it on to the next box.
        if (e.taken.isValid())
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(after));
    }

    // Another window taking the keyboard in the middle of the typing leaves it as it is: it goes on
    // when the window comes back and is judged only when the box is left. Escape drops it.
    void typingOutlivesAnotherWindow()
    {
        Msg::setScripted(true);
        Msg::clearShown();
        QWidget form;
        QDateEdit* box = dateBox(QStringLiteral("DtpEDt"), &form);
        auto* after = new QLineEdit(&form);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(box);
        layout->addWidget(after);
        FieldKeys::install(&form);
        box->setDate(QDate(2026, 12, 15));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        box->setFocus(Qt::TabFocusReason);
        // The typing stops at a year of two digits on purpose: 1/4/20 would be refused if it were
        // judged now, so any early check shows up as a message.
        QTest::keyClicks(box, QStringLiteral("1/4/20"));
        {
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QTest::qWait(20); // a refusal would come once the change of window is done
            QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        }
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
        QCOMPARE(box->date(), QDate(2026, 12, 15));
        QTest::keyClicks(box, QStringLiteral("27"));
        // Reads the editor inside the date box to see the raw typing. The 27 has to join what was
        // there, making 1/4/2027; had the typing been dropped or selected on return, only the new
        // digits would remain.
        QCOMPARE(box->findChild<QLineEdit*>()->text(), QStringLiteral("1/4/2027"));
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(box->date(), QDate(2027, 4, 1));
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(after));

        // The second half is about Escape. 31/04 could not be accepted, so leaving with no message
        // and with the date unchanged shows that the typing was thrown away and not judged.
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, QStringLiteral("31/04"));
        QTest::keyClick(box, Qt::Key_Escape);
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(box->date(), QDate(2027, 4, 1));
        QVERIFY2(Msg::shown().isEmpty(), qPrintable(Msg::lastText()));
    }

    // The progress box keeps itself in front of its window: a message or a question shown while it is
    // up hides it first, so that it does not stay painted over the message.
    void progressBoxHiddenForMessages()
    {
        Msg::setScripted(true);
        Msg::clearShown();
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A new Waiting is made in each round, so the question and the error are both tried with a
        // box that has just been shown to be visible.
        for (const bool question : {false, true}) {
            Waiting wait(&window);
            QVERIFY(wait.box()->isVisible());
            if (question)
                Msg::ask(QStringLiteral("Go on?"), &window);
            else
                Msg::error(QStringLiteral("The statement cannot be read."), &window);
            QVERIFY(!wait.box()->isVisible());
        }
    }

    // Setting up the box again also empties it: the second call finds 04/2014 in it, and typing a
    // single 1 afterwards gives 1_/____. The unfilled places are read back as underscores, which
    // is what lets the validity check see a part entry.
    void monthYearBox()
    {
        QLineEdit box;
        setupMonthYearBox(&box);
        QCOMPARE(monthYearText(&box), QStringLiteral("__/____"));
        box.setFocus();
        QTest::keyClicks(&box, QStringLiteral("042014"));
        QCOMPARE(monthYearText(&box), QStringLiteral("04/2014"));
        QVERIFY(isValidMonthYear(monthYearText(&box)));
        setupMonthYearBox(&box);
        box.setCursorPosition(0);
        QTest::keyClicks(&box, QStringLiteral("1"));
        QCOMPARE(monthYearText(&box), QStringLiteral("1_/____"));
        QVERIFY(!isValidMonthYear(monthYearText(&box)));
        setupMonthYearBox(&box);
        box.setCursorPosition(0);
        // The mask drops the letters without using up a place, so the six digits among them still
        // fill 04/2014.
        QTest::keyClicks(&box, QStringLiteral("AB0420x14"));
        QCOMPARE(monthYearText(&box), QStringLiteral("04/2014"));
    }

    // ---- amount in words

    void amountWords_data()
    {
        // The texts are compared letter by letter, with their spelling and the blank at the end.
        // Except for Zero, which has none, each result that is not empty ends in a blank. Empty,
        // null and unreadable amounts give an empty text, which keeps them apart from a true zero.
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QString>("words");
        QTest::newRow("1234.56") << QVariant("1234.56") << "One Thousand Two Hundred Thirty Four and Paise Fifty Six ";
        QTest::newRow("100") << QVariant(100) << "One Hundred ";
        // Grouping commas are accepted in the Indian style. Amounts are split into crore
        // (10000000), lakh (100000), thousand and hundred, so 1,20,000 is one lakh and twenty
        // thousand.
        QTest::newRow("1,20,000") << QVariant("1,20,000") << "One Lakh Twenty Thousand ";
        QTest::newRow("10,05,000") << QVariant(1005000) << "Ten Lakh Five Thousand ";
        QTest::newRow("20 crore") << QVariant(200000000) << "Twenty Crore ";
        QTest::newRow("12,34,56,789") << QVariant("123456789")
                                      << "Twelve Crore Thirty Four Lakh Fifty Six Thousand Seven Hundred Eighty Nine ";
        QTest::newRow("15") << QVariant(15) << "Fifteen ";
        QTest::newRow("20") << QVariant(20) << "Twenty ";
        QTest::newRow("21") << QVariant(21) << "Twenty One ";
        QTest::newRow("40") << QVariant(40) << "Fourty ";
        QTest::newRow("99") << QVariant(99) << "Ninty Nine ";
        // Below one rupee the rupee part is left out, yet the text still begins with "and". The
        // row after it guards the place value: 0.05 is five paise, not fifty.
        QTest::newRow("0.50") << QVariant("0.50") << "and Paise Fifty ";
        QTest::newRow("0.05") << QVariant("0.05") << "and Paise Five ";
        QTest::newRow("0.15") << QVariant(0.15) << "and Paise Fifteen ";
        QTest::newRow("10.75") << QVariant("10.75") << "Ten and Paise Seventy Five ";
        QTest::newRow("100.99") << QVariant("100.99") << "One Hundred and Paise Ninty Nine ";
        // Rounding to paise comes before the split into rupees and paise: 99.999 becomes 100.00,
        // so the carry reaches the rupees and no paise are named.
        QTest::newRow("rounded up to a rupee") << QVariant("99.999") << "One Hundred ";
        // Half a paisa rounds up on the decimal value, whatever its binary neighbour would say.
        QTest::newRow("1.005 text") << QVariant("1.005") << "One and Paise One ";
        // The double nearest to 1.005 lies slightly below it, so rounding the binary value to two
        // places would give 1.00 and lose the paisa. The number has to give the same words as the
        // text above.
        QTest::newRow("1.005 number") << QVariant(1.005) << "One and Paise One ";
        QTest::newRow("2.675 text") << QVariant("2.675") << "Two and Paise Sixty Eight ";
        QTest::newRow("2.675 number") << QVariant(2.675) << "Two and Paise Sixty Eight ";
        QTest::newRow("below half a paisa") << QVariant("1.0049") << "One ";
        QTest::newRow("half a paisa alone") << QVariant("0.005") << "and Paise One ";
        // The fraction .125 is 12.5 paise, and the half goes up to 13.
        QTest::newRow("grouped with half") << QVariant("1,00,000.125") << "One Lakh and Paise Thirteen ";
        QTest::newRow("exponent") << QVariant("1.5E3") << "One Thousand Five Hundred ";
        QTest::newRow("0") << QVariant(0) << "Zero";
        QTest::newRow("0.00") << QVariant("0.00") << "Zero";
        // Zero is judged after rounding: 0.001 rounds down to nothing and reads Zero, while 0.005
        // above rounds up to one paisa.
        QTest::newRow("0.001") << QVariant("0.001") << "Zero";
        QTest::newRow("blanks around") << QVariant("  15 ") << "Fifteen ";
        QTest::newRow("empty") << QVariant("") << "";
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("not a number") << QVariant("12AB") << "";
        QTest::newRow("only a point") << QVariant(".") << "";
        QTest::newRow("negative") << QVariant("-10.75") << "Minus Ten and Paise Seventy Five ";
        // The count of crores may itself pass 99: 1200000000 holds 120 of them, which are spelled
        // out with a hundred of their own.
        QTest::newRow("120 crore") << QVariant("1200000000") << "One Hundred Twenty Crore ";
    }
    void amountWords()
    {
        QFETCH(QVariant, amount);
        QFETCH(QString, words);
        QCOMPARE(amountInWords(amount), words);
    }

    // Only numbers that have a single word of their own give a result. 25 needs two words, which
    // is left to the caller to put together, and 0 gives nothing.
    void numberWords()
    {
        QCOMPARE(numberWord(13), QStringLiteral("Thirteen "));
        QCOMPARE(numberWord(90), QStringLiteral("Ninty "));
        QCOMPARE(numberWord(25), QString());
        QCOMPARE(numberWord(0), QString());
    }

    // ---- converters

    void converters()
    {
        // Negative amounts are blanked as well as zeros. The match is not purely numeric: 0.000
        // goes blank, while 0.00 in the next check stays as it is.
        for (const char* zero : {"", "0", "0.000", "-5", "-0.5"})
            QCOMPARE(blankIfZero(QString::fromLatin1(zero)), QString());
        QCOMPARE(blankIfZero(QStringLiteral("0.00")), QStringLiteral("0.00"));
        QCOMPARE(blankIfZero(QStringLiteral("12.500")), QStringLiteral("12.500"));

        QCOMPARE(boolToBit(QStringLiteral("True")), QVariant(1));
        QCOMPARE(boolToBit(QStringLiteral("False")), QVariant(0));
        QCOMPARE(boolToBit(true), QVariant(1));
        QCOMPARE(boolToBit(false), QVariant(0));
        // The text match is exact and respects case. Anything other than "True" or "False" becomes
        // null instead of being taken for false, so an unknown value stays unknown.
        for (const QVariant& other : {QVariant(QStringLiteral("true")), QVariant(QStringLiteral("YES")), QVariant(),
                                      QVariant(QStringLiteral(""))})
            QVERIFY(boolToBit(other).isNull());

        QCOMPARE(boolToRS(QStringLiteral("True")), QStringLiteral("R"));
        QCOMPARE(boolToRS(false), QStringLiteral("S"));
        QCOMPARE(boolToRS(QStringLiteral("x")), QString());
        QCOMPARE(rsToBit(QStringLiteral("R")), QVariant(1));
        QCOMPARE(rsToBit(QStringLiteral("S")), QVariant(0));
        // The letters are matched by case too: a small r is neither of the two codes and gives
        // null.
        QVERIFY(rsToBit(QStringLiteral("r")).isNull());

        QCOMPARE(codeOrMinus99(QString()), QStringLiteral("-99"));
        QCOMPARE(codeOrMinus99(QStringLiteral("7")), QStringLiteral("7"));
        QCOMPARE(nonZeroOrMinus99(0), -99);
        QCOMPARE(nonZeroOrMinus99(12), 12);
        QCOMPARE(variantText(QVariant()), QString());
        QCOMPARE(variantText(QVariant(12)), QStringLiteral("12"));

        // The number at the front is read and the rest ignored, with a leading blank skipped. Text
        // that does not start with a number gives 0, so the result alone does not tell "AB12" from
        // a real zero.
        QCOMPARE(leadingNumber(QStringLiteral("0099")), 99.0);
        QCOMPARE(leadingNumber(QStringLiteral(" 12AB")), 12.0);
        QCOMPARE(leadingNumber(QStringLiteral("12.5x")), 12.5);
        QCOMPARE(leadingNumber(QStringLiteral("AB12")), 0.0);
        QCOMPARE(leadingNumber(QString()), 0.0);
    }

    // ---- key filters

    void keyFilters_data()
    {
        // Each row types the whole text key by key. A refused key is dropped and typing goes on:
        // 1-2.3a4 loses three keys and leaves 1234.
        QTest::addColumn<int>("kind"); // 0 digits, 1 decimals, 2 three decimals
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits drop minus, point, letters") << 0 << "1-2.3a4" << "1234";
        QTest::newRow("decimals keep one point") << 1 << "1.2.3" << "1.23";
        QTest::newRow("decimals drop minus and letters") << 1 << "-12x.5" << "12.5";
        QTest::newRow("three decimals at most") << 2 << "1.23456" << "1.234";
        QTest::newRow("leading point") << 1 << ".5" << ".5";
    }
    void keyFilters()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QLineEdit box;
        if (kind == 0)
            digitKeysOnly(&box);
        else
            decimalKeysOnly(&box, kind == 2 ? 3 : -1);
        QTest::keyClicks(&box, typed);
        QCOMPARE(box.text(), kept);
    }

    // A box's length limit counts characters as the stores do: an emoji is one. What is typed or
    // pasted beyond it is cut (the characters just inserted), with or without a key filter, set
    // before or after the limit; text the screen sets is cut the same way.
    void characterLimits_data()
    {
        // This emoji is one code point but takes two UTF-16 units in a QString, so three of them
        // have a size() of 6. A limit counted in units would stop after the first one, or cut the
        // second in half.
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("filter"); // 0 none, 1 upper case set before the limit, 2 digits set after it
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QStringList>("inserted"); // one insert each, as a keystroke or a paste
        QTest::addColumn<QString>("kept");
        QTest::newRow("three emoji fill three") << 3 << 0 << "" << 0 << QStringList{smile, smile, smile, "x"} << smile.repeated(3);
        QTest::newRow("typing stops at the limit") << 3 << 0 << "" << 0 << QStringList{"a", "b", "c", "d"} << "abc";
        // The box holds one of three characters and the paste brings four. The first two, b and
        // the emoji, fit; c and d are dropped.
        QTest::newRow("paste cut to what fits") << 3 << 0 << "a" << 1 << QStringList{"b" + smile + "cd"} << "ab" + smile;
        QTest::newRow("never half an emoji") << 3 << 0 << "ab" << 2 << QStringList{smile + smile} << "ab" + smile;
        // In a full box the new character is the one that gives way. The x goes in after the a and
        // is taken out again, and the c at the end is not pushed off.
        QTest::newRow("full box refuses a middle insert") << 3 << 0 << "a" + smile + "c" << 1 << QStringList{"x"}
                                                          << "a" + smile + "c";
        QTest::newRow("upper case and limit") << 4 << 1 << "" << 0 << QStringList{"ab" + smile + "cd"} << "AB" + smile + "C";
        // The letter is dropped by the filter and the 5 by the limit. It shows that a filter set
        // later does not replace the limit, and that a rejected key does not count towards it.
        QTest::newRow("digits after the limit") << 4 << 2 << "" << 0 << QStringList{"1", "2", "a", "3", "4", "5"} << "1234";
        QTest::newRow("text set by the screen") << 3 << 0 << smile.repeated(5) << 0 << QStringList{} << smile.repeated(3);
    }
    void characterLimits()
    {
        QFETCH(int, limit);
        QFETCH(int, filter);
        QFETCH(QString, start);
        QFETCH(int, cursor);
        QFETCH(QStringList, inserted);
        QFETCH(QString, kept);
        QLineEdit box;
        if (filter == 1)
            upperCaseKeys(&box);
        limitCharacters(&box, limit);
        if (filter == 2)
            digitKeysOnly(&box);
        QCOMPARE(characterLimit(&box), limit);
        // The text is set after the limit and the filter are in place, so the start text passes
        // through them too. setText moves the cursor to the end, so the cursor must be placed
        // afterwards.
        box.setText(start);
        box.setCursorPosition(cursor);
        for (const QString& text : inserted)
            box.insert(text);
        QCOMPARE(box.text(), kept);
        QVERIFY(characterCount(box.text()) <= limit);
    }

    // ---- list fillers

    void lists_data() { addBackendRows(); }
    // Covers filling, choosing by stored code, and failure. The tables are created here with just
    // the columns the fillers read, and each step builds on the rows and the choice left by the
    // one before.
    void lists()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE MstOrgMfg (MfgCD INTEGER PRIMARY KEY, MfgNm VARCHAR(60))")));
        TRY_DB(db.exec(QStringLiteral("CREATE TABLE COMPDATA (Code INTEGER NOT NULL, SrNo INTEGER NOT NULL, "
                                      "Data VARCHAR(100), PRIMARY KEY (Code, SrNo))")));

        QComboBox combo;
        combo.addItem(QStringLiteral("stale"));
        TRY_DB(fillList(&combo, db, QStringLiteral("MfgNm"), QStringLiteral("MfgCD"), QStringLiteral("MstOrgMfg")));
        QCOMPARE(combo.count(), 0); // an empty table empties the box

        // The rows are given out of name order to show that the filler sorts. Two makers share a
        // name under codes 1 and 7, so only the stored code can tell them apart, and code 5 has a
        // null name.
        const QList<QPair<int, QString>> makers{{3, QStringLiteral("ZETA LABS")},
                                                {1, QStringLiteral("ALPHA CHEM")},
                                                {7, QStringLiteral("ALPHA CHEM")},
                                                {5, QString()}};
        for (const auto& m : makers)
            TRY_DB(db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNm) VALUES (?, ?)"),
                           {m.first, m.second.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(m.second)}));
        TRY_DB(fillList(&combo, db, QStringLiteral("MfgNm"), QStringLiteral("MfgCD"), QStringLiteral("MstOrgMfg")));
        QCOMPARE(combo.count(), 4);
        // A combo box picks its first entry by itself when items are added to an empty one, so the
        // filler must clear the choice again. Otherwise a maker would appear chosen that the user
        // never picked.
        QCOMPARE(combo.currentIndex(), -1);
        QStringList texts;
        for (int i = 0; i < combo.count(); ++i)
            texts << combo.itemText(i);
        // Names in the catalog's order (a null name sorts first on SQLite and last on PostgreSQL).
        texts.removeAll(QString());
        QCOMPARE(texts, (QStringList{QStringLiteral("ALPHA CHEM"), QStringLiteral("ALPHA CHEM"), QStringLiteral("ZETA LABS")}));

        QVERIFY(selectByItemData(&combo, 7));
        QCOMPARE(combo.currentText(), QStringLiteral("ALPHA CHEM"));
        // The text is the same for codes 1 and 7, so it is this check of the stored code that
        // proves the right entry was chosen.
        QCOMPARE(selectedItemData(&combo).toInt(), 7);
        // The code may also come as text: "3" finds the entry stored under the number 3.
        QVERIFY(selectByItemData(&combo, QStringLiteral("3")));
        QCOMPARE(combo.currentText(), QStringLiteral("ZETA LABS"));
        QVERIFY(!selectByItemData(&combo, 99)); // no such code: the choice stays
        QCOMPARE(combo.currentText(), QStringLiteral("ZETA LABS"));
        QVERIFY(selectByItemData(&combo, 5));
        QCOMPARE(combo.currentText(), QString()); // a null name is an empty entry

        QComboBox untouched;
        untouched.addItems({QStringLiteral("A"), QStringLiteral("B")});
        untouched.setItemData(0, 1);
        untouched.setCurrentIndex(-1);
        // The second entry has no code at all, and a search for 42 must not settle on it. With
        // nothing chosen beforehand, a failed search leaves it so.
        QVERIFY(!selectByItemData(&untouched, 42));
        QCOMPARE(untouched.currentIndex(), -1);

        for (int sr : {1, 2, 3})
            TRY_DB(db.exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, ?, ?)"),
                           {sr, QStringList{QStringLiteral("IDENTIFICATION"), QStringLiteral("ASSAY"),
                                            QStringLiteral("DESCRIPTION")}[sr - 1]}));
        // A row under another code, which must not appear when the list for 101 is filled.
        TRY_DB(db.exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (102, 1, 'CHEMICAL')")));
        QListWidget list;
        TRY_DB(fillCompDataList(&list, db, 101));
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.item(0)->text(), QStringLiteral("ASSAY"));
        // Entries are sorted by their text and not by SrNo, so ASSAY with SrNo 2 comes first. The
        // SrNo is kept as the entry's data and is what selectByItemData searches for.
        QCOMPARE(list.item(0)->data(Qt::UserRole).toInt(), 2);
        QCOMPARE(list.currentRow(), -1);
        QVERIFY(selectByItemData(&list, 3));
        QCOMPARE(list.currentItem()->text(), QStringLiteral("DESCRIPTION"));
        TRY_DB(fillCompDataList(&list, db, 150));
        QCOMPARE(list.count(), 0);

        // A name that is not a plain table or column name never reaches the catalog; the box is left empty.
        combo.addItem(QStringLiteral("stale"));
        QVERIFY_THROWS_EXCEPTION(DbError, fillList(&combo, db, QStringLiteral("MfgNm"), QStringLiteral("MfgCD"),
                                                   QStringLiteral("MstOrgMfg; DROP TABLE COMPDATA")));
        // Confirms that the second statement hidden in the table name was never carried out.
        QVERIFY(db.hasTable(QStringLiteral("COMPDATA")));
        // This name is plain and so passes the name check, but no such table exists. The
        // database's own error must reach the caller as a DbError too, and the box must end up
        // empty and not showing old entries.
        QVERIFY_THROWS_EXCEPTION(DbError, fillList(&combo, db, QStringLiteral("MfgNm"), QStringLiteral("MfgCD"),
                                                   QStringLiteral("NoSuchTable")));
        QCOMPARE(combo.count(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the tests. The moc include
// after it is required because a class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TstSharedRoutines)
#include "tst_shared_routines.moc"
