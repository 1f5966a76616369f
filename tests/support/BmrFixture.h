#pragma once
#include "catalog/LotStore.h"
#include "platform/Db.h"

namespace tarex::test {

// The finished product FG0001 (mode FG) with its formula for a batch of "100 KG": stage GRANULATION
// takes RM0001 12.5 and RM0002 4, stage PACKING takes PM0001 10; the materials of modes RM and PM.
void seedBmrFormula(Db& db);
// A lot of `closing` released stock (rate 2) at the key's site, carrying the analytical decision.
void addDecidedLot(Db& db, const LotKey& key, double closing,
                   const QString& decision = QStringLiteral("A-Material Approved"));

} // namespace tarex::test
