#include "db/DeferredIndexes.h"

#include <QRegularExpression>

#include "db/DbError.h"
#include "db/Recordset.h"

namespace db {

DeferredIndexes::DeferredIndexes(const Database& database, const QString& table) : database_(database) {
    std::vector<std::pair<QString, QString>> indexes;
    {
        Recordset rs(database_,
                     QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND "
                                    "tbl_name = ? COLLATE NOCASE ORDER BY name"),
                     {table});
        for (; !rs.Eof(); rs.MoveNext()) indexes.emplace_back(rs.Value(0).toString(), rs.Value(1).toString());
    }
    try {
        for (const auto& [name, sql] : indexes) {
            QString quoted = name;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            database_.Execute(QStringLiteral("DROP INDEX \"") + quoted + QLatin1Char('"'));
            pending_.push_back(sql);
        }
    } catch (...) {
        // Those dropped already are made again before the failure goes on.
        try {
            Restore();
        } catch (const std::exception&) {
        }
        throw;
    }
}

bool DeferredIndexes::Worthwhile(const Database& database, const QString& table, qint64 rows) {
    constexpr qint64 kFromRows = 20000;
    if (rows < kFromRows) return false;
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    Database db = database;
    return rows >= db.Scalar(QStringLiteral("SELECT count(*) FROM \"") + quoted + QLatin1Char('"')).toLongLong() / 4;
}

DeferredIndexes::~DeferredIndexes() {
    try {
        Restore();
    } catch (const std::exception&) {
    }
}

void DeferredIndexes::Restore() {
    // Another instance of the program that opens the file meanwhile makes the program's own
    // indexes again (Database::ProgramIndexes); an index that exists again is left as it is.
    static const QRegularExpression create(
        QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(?!IF\\s+NOT\\s+EXISTS\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    while (!pending_.empty()) {
        QString sql = pending_.back();
        if (const QRegularExpressionMatch m = create.match(sql); m.hasMatch())
            sql.insert(m.capturedEnd(), QStringLiteral("IF NOT EXISTS "));
        database_.Execute(sql);
        pending_.pop_back();
    }
}

}  // namespace db
