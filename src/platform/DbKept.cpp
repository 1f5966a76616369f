#include "platform/Db.h"
#include "platform/ReadAside.h"

#include <QSqlError>
#include <QSqlQuery>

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
    // A reader lives no longer than this connection (dropKept here; a ReadAside holding one reads
    // beside this connection), so it opens its own through it.
    auto reader = std::make_shared<AsideReader>([this] { return openAlike(); });
    reader->take();
    m_keptReaders.push_back(reader);
    return reader;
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
