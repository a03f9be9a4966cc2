#include "db/DeferredIndexes.h"

#include <algorithm>

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/IndexesSetAside.h"
#include "db/Statement.h"

namespace db {

namespace {

IndexesSetAside::FileKey FileOf(const Database& database) {
    const Connection& connection = *database.SharedConnection();
    return {connection.Device(), connection.Inode()};
}

}  // namespace

DeferredIndexes::DeferredIndexes(const Database& database, const QString& table) : database_(database) {
    sqlite3* handle = database_.Handle();
    const IndexesSetAside::FileKey file = FileOf(database_);
    std::vector<Index> setAside;
    {
        // Read and dropped with the write lock held, so that no other instance makes or sets aside
        // an index of the table in between; a failure rolls every drop and record back.
        IndexesSetAside::WriteSection section(handle);
        std::vector<Index> indexes;
        {
            Statement st(handle,
                         QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                                        "NULL AND tbl_name = ? COLLATE NOCASE ORDER BY name"));
            st.BindAll({table});
            while (st.Step()) indexes.push_back({st.Column(0).toString(), st.Column(1).toString()});
        }
        for (const IndexesSetAside::Mark& mark : IndexesSetAside::Read(handle)) {
            if (mark.table.compare(table, Qt::CaseInsensitive) != 0 || IndexesSetAside::Held(mark, file)) continue;
            const bool exists = std::any_of(indexes.begin(), indexes.end(), [&](const Index& index) {
                return index.name.compare(mark.index, Qt::CaseInsensitive) == 0;
            });
            // A mark that holds no statement making an index goes, as one of an index that exists.
            if (exists || IndexesSetAside::StatementIfNotExists(mark.sql).isEmpty()) {
                IndexesSetAside::Forget(handle, mark.index);
            } else {
                IndexesSetAside::Record(handle, mark.index, table, mark.sql);
                setAside.push_back({mark.index, mark.sql});
            }
        }
        for (const Index& index : indexes) {
            QString quoted = index.name;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            Statement(handle, QStringLiteral("DROP INDEX \"") + quoted + QLatin1Char('"')).Run();
            IndexesSetAside::Record(handle, index.name, table, index.sql);
            setAside.push_back(index);
        }
        section.Commit();
    }
    pending_ = std::move(setAside);
    for (const Index& index : pending_) IndexesSetAside::Hold(file, index.name);
}

bool DeferredIndexes::Worthwhile(const Database& database, const QString& table, qint64 rows) {
    constexpr qint64 kFromRows = 20000;
    if (rows < kFromRows) return false;
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    Database db = database;
    return rows >= db.Scalar(QStringLiteral("SELECT count(*) FROM \"") + quoted + QLatin1Char('"')).toLongLong() / 4;
}

std::unique_ptr<DeferredIndexes> DeferredIndexes::SetAsideIfWorthwhile(const Database& database, const QString& table,
                                                                       qint64 rows) {
    if (!Worthwhile(database, table, rows)) return nullptr;
    try {
        return std::make_unique<DeferredIndexes>(database, table);
    } catch (const DbError&) {
        return nullptr;
    }
}

DeferredIndexes::~DeferredIndexes() {
    if (pending_.empty()) return;
    if (!restoreFailed_) {
        try {
            Restore();
            return;
        } catch (const std::exception&) {
        }
    }
    GiveUp();
}

void DeferredIndexes::Restore() {
    sqlite3* handle = database_.Handle();
    const IndexesSetAside::FileKey file = FileOf(database_);
    while (!pending_.empty()) {
        const Index& index = pending_.back();
        try {
            IndexesSetAside::WriteSection section(handle);
            Statement(handle, IndexesSetAside::StatementIfNotExists(index.sql)).Run();
            IndexesSetAside::Forget(handle, index.name);
            section.Commit();
        } catch (...) {
            restoreFailed_ = true;
            throw;
        }
        IndexesSetAside::Release(file, index.name);
        pending_.pop_back();
    }
}

void DeferredIndexes::GiveUp() noexcept {
    // The records stay in the file: given up there when the write lock can be had at once (then
    // every instance's next opening makes the indexes), and owed by this process's connection
    // either way (its next Acquire makes them; once this process has ended, any opening does).
    sqlite3* handle = database_.Handle();
    std::vector<QString> names;
    for (const Index& index : pending_) names.push_back(index.name);
    try {
        IndexesSetAside::MomentaryLockWait wait(handle);
        IndexesSetAside::WriteSection section(handle);
        IndexesSetAside::GiveUp(handle, names);
        section.Commit();
    } catch (const std::exception&) {
    }
    try {
        const IndexesSetAside::FileKey file = FileOf(database_);
        for (const QString& name : names) IndexesSetAside::Release(file, name);
    } catch (const std::exception&) {
    }
    database_.SharedConnection()->OweIndexes();
    pending_.clear();
}

}  // namespace db
