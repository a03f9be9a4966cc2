#include "foundation/DistinctValues.h"

#include <exception>
#include <utility>

#include "db/Recordset.h"

namespace client {

DistinctValues::DistinctValues(db::Database database, QString table, QString column, QString condition,
                               QVariantList conditionValues)
    : database_(std::move(database)),
      table_(std::move(table)),
      column_(std::move(column)),
      condition_(std::move(condition)),
      conditionValues_(std::move(conditionValues)) {}

QString DistinctValues::Where(const QString& range) const {
    QStringList conditions;
    if (!condition_.isEmpty()) conditions << QLatin1Char('(') + condition_ + QLatin1Char(')');
    if (!range.isEmpty()) conditions << range;
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

std::vector<QVariant> DistinctValues::Read(const QString& range, const QVariantList& rangeValues, bool descending,
                                           int limit) const {
    // The range is one comparison of the column with a value, so that the values come from the
    // column's index in order and the reading stops after the page. Of the spellings of one value
    // (texts compare without regard to case) the list shows the same one whichever way it reads.
    const QString sql = QStringLiteral("SELECT ") + Shown() + QStringLiteral(" FROM ") + table_ + Where(range) +
                        QStringLiteral(" GROUP BY ") + column_ + QStringLiteral(" ORDER BY ") + column_ +
                        (descending ? QStringLiteral(" DESC") : QString()) + QStringLiteral(" LIMIT ?");
    QVariantList values = conditionValues_;
    values << rangeValues << limit;
    std::vector<QVariant> page;
    db::Recordset rs(database_, sql, values);
    for (; !rs.Eof(); rs.MoveNext()) page.push_back(rs.Value(0));
    return page;
}

bool DistinctValues::HasNull() const {
    db::Recordset rs(database_,
                     QStringLiteral("SELECT 1 FROM ") + table_ + Where(column_ + QStringLiteral(" IS NULL")) +
                         QStringLiteral(" LIMIT 1"),
                     conditionValues_);
    return !rs.Eof();
}

std::vector<QVariant> DistinctValues::Page(const std::optional<QVariant>& bound, bool inclusive, bool descending,
                                           int limit) const {
    std::vector<QVariant> page;
    if (limit <= 0) return page;
    try {
        // Folded, the empty text is dropped where Null stands for it: one more value is read so
        // that a page short of the limit still means the end of the list.
        const bool dropEmpty = foldNull_ && HasNull();
        const int read = dropEmpty ? limit + 1 : limit;
        const QString op = descending ? (inclusive ? QStringLiteral(" <= ?") : QStringLiteral(" < ?"))
                                      : (inclusive ? QStringLiteral(" >= ?") : QStringLiteral(" > ?"));
        bool nullAtEnd = false;  // descending: Null, the smallest value, comes after the texts
        if (!bound) {
            page = Read(QString(), {}, descending, read);
        } else if (bound->isNull()) {
            if (descending) {
                nullAtEnd = inclusive;
            } else {
                page = Read(inclusive ? QString() : column_ + QStringLiteral(" IS NOT NULL"), {}, false, read);
            }
        } else {
            page = Read(column_ + op, {bound->toString()}, descending, read);
            nullAtEnd = descending;
        }
        if (dropEmpty) {
            for (auto it = page.begin(); it != page.end(); ++it) {
                if (!it->isNull() && it->toString().isEmpty()) {
                    page.erase(it);
                    break;
                }
            }
        }
        if (static_cast<int>(page.size()) > limit) page.resize(static_cast<size_t>(limit));
        if (nullAtEnd && static_cast<int>(page.size()) < limit && HasNull()) page.push_back(QVariant());
    } catch (const std::exception&) {
        // A list that cannot be read shows what it holds.
    }
    return page;
}

ui::LazyValueListModel::PageReader DistinctValues::Reader() const {
    return [values = *this](const std::optional<QVariant>& bound, bool inclusive, bool descending, int limit) {
        return values.Page(bound, inclusive, descending, limit);
    };
}

bool DistinctValues::Any() const {
    db::Recordset rs(database_,
                     QStringLiteral("SELECT 1 FROM ") + table_ + Where(QString()) + QStringLiteral(" LIMIT 1"),
                     conditionValues_);
    return !rs.Eof();
}

QString DistinctValues::Shown() const {
    return QStringLiteral("max(") + column_ + QStringLiteral(" COLLATE BINARY)");
}

std::optional<QVariant> DistinctValues::Find(const QString& text) const {
    if (text.isEmpty() && HasNull()) return QVariant();
    QVariantList values = conditionValues_;
    values << text;
    db::Recordset rs(database_,
                     QStringLiteral("SELECT ") + Shown() + QStringLiteral(", count(*) FROM ") + table_ +
                         Where(column_ + QStringLiteral(" = ?")),
                     values);
    if (rs.Eof() || rs.Value(1).toLongLong() == 0) return std::nullopt;
    return rs.Value(0);
}

}  // namespace client
