#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <utility>

namespace tarex::test {

// What a quality-control test needs in a catalog of this build's schema: the divisions EX and PH,
// the supplier 0000001 ACME CHEMICALS, the maker 5 ALPHA MFG, the third party 1 SELF, the materials
// RM0001 CITRIC ACID, RM0002 LACTOSE and PM0001 CARTON (pack KG) each with an active specification
// of the test type IP, and the test types IP and BP.
void seedQcMasters(Db& db);

// A goods receipt note of the division dated `day` with one line per (material, batch) (50 of each at
// rate 10, 2 labels, remark "2 DRUMS", maker 5, third party 1, months 01/2025 and 12/2028, supplier's
// bill INV/9), its lots untested. Returns the receipt note's number.
int receiveLines(Db& db, const QString& site, int yearCode, const QString& user, const QString& division,
                 const QList<std::pair<QString, QString>>& lines, const QDate& day,
                 const QString& billType = QStringLiteral("RM"));
// A note holding two lines of one lot (50 each, the lot receiving 100), as an older build let a note
// be saved (a save now refuses it): written through the store as two batches, then made one lot.
// Returns the receipt note's number.
int receiveOneLotTwice(Db& db, const QString& site, int yearCode, const QString& user, const QString& division,
                       const QString& item, const QString& batch, const QDate& day);
// The same note with a test request raised for every line, in line order.
int receiveAndRequest(Db& db, const QString& site, int yearCode, const QString& user, const QString& division,
                      const QList<std::pair<QString, QString>>& lines, const QDate& day,
                      const QString& billType = QStringLiteral("RM"));

} // namespace tarex::test
