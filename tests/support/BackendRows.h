#pragma once
#include <QString>

namespace tarex::test {

// The server name a firm of the back end is registered with (REGFIRM.SVR): "" for SQLite.
QString firmServer(const QString& backend);
// The back end of the running test, from the global data row of a test whose initTestCase_data()
// calls addBackendRows().
QString globalBackend();

} // namespace tarex::test
