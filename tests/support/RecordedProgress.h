#pragma once
#include "platform/DbError.h"
#include "setup/SetupJob.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tarex::test {

// The progress line as the setup window would show it: every phase in order, the last total and
// position.
class RecordedProgress : public JobProgress {
public:
    QStringList places;
    qint64 total = -1, current = -1;
    void setTotal(qint64 rows) override { total = rows; }
    void setPlace(const QString& phase) override { places << phase; }
    void setCurrent(qint64 row) override { current = row; }
    void clear() override {}
};

// The message of the DbError `work` throws; empty when it runs through.
inline QString failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

} // namespace tarex::test
