#include "platform/Db.h"
#include "platform/ReadAside.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace tarex {

std::shared_ptr<AsideReader> Db::takeKeptReader()
{
    if (m_backend == Backend::Sqlite)
        return nullptr;
    for (const std::shared_ptr<AsideReader>& reader : m_keptReaders)
        if (reader->take())
            return reader;
    if (m_keptReaders.size() >= size_t(kKeptReaders))
        return nullptr;
    std::shared_ptr<AsideReader> reader = newKeptReader();
    reader->take();
    m_keptReaders.push_back(reader);
    return reader;
}

std::shared_ptr<AsideReader> Db::newKeptReader()
{
    // A reader goes with this connection (dropKept), but one let go while its connection opens ends
    // only once the opening returns: it opens with what it was given, not through this connection.
    return std::make_shared<AsideReader>([server = m_server, database = m_database] { return openPostgres(server, database); });
}

void Db::readyKeptReaders(int n, const std::function<void(Db&)>& warm)
{
    if (m_backend == Backend::Sqlite)
        return;
    n = std::min(n, int(kKeptReaders));
    for (int i = 0; i < n; ++i) {
        if (size_t(i) == m_keptReaders.size())
            m_keptReaders.push_back(newKeptReader());
        m_keptReaders[size_t(i)]->ready(warm);
    }
}

int Db::keptReadersOpen() const
{
    int open = 0;
    for (const std::shared_ptr<AsideReader>& reader : m_keptReaders)
        open += reader->opened() ? 1 : 0;
    return open;
}

namespace {
// Statements built for a varying number of rows differ in text; past this many the kept ones are
// dropped and prepared afresh as they come.
constexpr int kKeptLimit = 256;
} // namespace

void Db::dropKept()
{
    // The readers beside keep statements of their own: they go with these (new ones open when next
    // asked for).
    m_keptReaders.clear();
    dropServerKept(true);
    // A statement a reader still holds is its own to finish.
    for (auto& q : m_kept)
        if (q.use_count() == 1)
            q->finish();
    m_kept.clear();
}

std::shared_ptr<QSqlQuery> Db::prepareKept(const QString& sql, QSqlError* failed)
{
    auto it = m_kept.find(sql);
    if (it != m_kept.end() && it->use_count() > 1) {
        // A reader still holds it and finishes it; the text gets a statement of its own.
        m_kept.erase(it);
        it = m_kept.end();
    }
    if (it == m_kept.end()) {
        if (m_kept.size() >= kKeptLimit)
            dropKept();
        auto q = std::make_shared<QSqlQuery>(m_db);
        q->setForwardOnly(true);
        if (!q->prepare(sql)) {
            *failed = q->lastError();
            return nullptr;
        }
        it = m_kept.insert(sql, q);
    }
    return *it;
}

std::shared_ptr<QSqlQuery> Db::keptPrepared(const QString& sql)
{
    reopenIfLost();
    for (bool first = true;; first = false) {
        QSqlError failed;
        if (std::shared_ptr<QSqlQuery> q = prepareKept(sql, &failed))
            return q;
        if (!(first && runAgainAfter(failed, sql, false)))
            fail(QStringLiteral("Statement cannot be prepared"), failed, sql);
    }
}

std::shared_ptr<QSqlQuery> Db::kept(const QString& sql, const QVariantList& params)
{
    reopenIfLost();
    for (bool first = true;; first = false) {
        std::shared_ptr<QSqlQuery> q = keptPrepared(sql);
        for (int i = 0; i < params.size(); ++i)
            q->bindValue(i, params.at(i));
        if (q->exec())
            return q;
        const QSqlError e = q->lastError();
        q->finish();
        if (!(first && runAgainAfter(e, sql)))
            fail(QStringLiteral("Statement failed"), e, sql);
    }
}

std::shared_ptr<QSqlQuery> Db::keptForReading(const QString& sql, const QVariantList& params) { return kept(sql, params); }

QSqlQuery& Db::runKept(const QString& sql, const QVariantList& params) { return *kept(sql, params); }

} // namespace tarex
