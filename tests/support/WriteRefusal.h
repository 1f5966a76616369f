#pragma once
#include "platform/Db.h"

#include <QString>

namespace tarex::test {

// Makes the catalog refuse every `event` ("INSERT", "UPDATE" or "DELETE") on a row of `table` for
// which `when` holds (a condition on NEW, or OLD for a delete; "" : every row), with the message
// "row refused", as a statement failing in the middle of a job would; allowWrite takes the refusal
// away again. (TestSupport.h's refuseInsert and refuseDelete are the fixed forms of it.)
void refuseWrite(Db& db, const QString& event, const QString& table, const QString& when = {});
void allowWrite(Db& db, const QString& event, const QString& table);

} // namespace tarex::test
