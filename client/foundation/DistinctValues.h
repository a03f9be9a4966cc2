#pragma once
// The distinct values of one column of a table, in the column's order, read a page at a time from
// the column's index (LIMIT after a bound) on the connection the window holds: what the lazy
// drop-down lists show (the send journal filter's names and numbers, the job log filter's eight
// lists, the job remark boxes). A list over a column of a hundred thousand jobs or a million
// journal rows thus reads only the values it shows, and a search by prefix only the values at the
// prefix.
//
//   DistinctValues names(state.CurrentDatabase, "SendJournal", "sName", "lJobID = ?", {jobId});
//   auto* model = new ui::LazyValueListModel(names.Reader());
//   std::optional<QVariant> stored = names.Find(rememberedName);   // Null stands for ""
//
// Values come as GROUP BY gives them: Null first (shown empty), texts without regard to case (of
// the spellings of one value, the largest in binary order: "Name" before "NAME").
// With FoldNullIntoEmpty, Null and the empty text make one entry (Null stands for both).
// The table, the column and the condition come from the caller's fixed lists, never from input;
// the condition's values are bound.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <vector>

#include "db/Database.h"
#include "ui/LazyValueListModel.h"

namespace client {

class DistinctValues {
public:
    DistinctValues(db::Database database, QString table, QString column, QString condition = QString(),
                   QVariantList conditionValues = {});

    void FoldNullIntoEmpty(bool fold) { foldNull_ = fold; }

    // One page, as ui::LazyValueListModel::PageReader asks for it. A value that cannot be read
    // ends the page (the list shows what it holds).
    std::vector<QVariant> Page(const std::optional<QVariant>& bound, bool inclusive, bool descending, int limit) const;
    // A reader for the lazy list (holding a copy of this one).
    ui::LazyValueListModel::PageReader Reader() const;

    // True when the table has a row (under the condition).
    bool Any() const;
    // The stored value equal to the text without regard to case (the empty text also finds
    // Null, first); nothing when the column does not hold it.
    std::optional<QVariant> Find(const QString& text) const;

private:
    std::vector<QVariant> Read(const QString& range, const QVariantList& rangeValues, bool descending, int limit) const;
    bool HasNull() const;
    QString Where(const QString& range) const;
    // The expression of a group's value in the select list.
    QString Shown() const;

    db::Database database_;
    QString table_;
    QString column_;
    QString condition_;
    QVariantList conditionValues_;
    bool foldNull_ = false;
};

}  // namespace client
