#pragma once
// A list model of a few fixed entries followed by a long sorted list of distinct values that a
// reader supplies page by page, for drop-down lists over a column of a large table (the send
// journal's names and numbers). Only a window of the values is held: it starts at the first
// value or at a chosen one, grows at its end when the list view scrolls there (fetchMore) and at
// its start on request (FetchBefore); nothing is read until Arm() is called, so a dialog that
// never opens the list reads none of it.
//
//   ui::LazyValueListModel model(reader);            // reader: see PageReader
//   model.SetHead({{noFilterText, -10000}});         // rows 0..: the fixed entries
//   int row = model.ShowValue(stored);               // the window is that one value
//   model.Arm();                                     // the list is shown: read the first page
//
// Rows: the fixed entries, then the window's values in the reader's order. DisplayRole and
// EditRole give the text (a null value shows as the empty text), Qt::UserRole the entry's item
// data (0 for values).
#include <QAbstractListModel>
#include <QString>
#include <QVariant>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace ui {

class LazyValueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Entry {
        QString text;
        QVariant data;
    };
    // Reads at most `limit` values in the list's order: ascending after `bound` (all from the
    // first one without a bound), or descending before it; `inclusive` takes the bound itself
    // too. A null bound is the null value, which comes before every text. Fewer than `limit`
    // values mean that the list ends there. The order is the database's NOCASE collation (texts
    // by their UTF-8 bytes, ASCII letters without regard to case), which the prefix search
    // relies on.
    using PageReader = std::function<std::vector<QVariant>(const std::optional<QVariant>& bound, bool inclusive,
                                                           bool descending, int limit)>;

    explicit LazyValueListModel(PageReader reader, QObject* parent = nullptr);
    ~LazyValueListModel() override;

    void SetHead(std::vector<Entry> head);
    void SetHeadText(int row, const QString& text);
    int HeadCount() const { return static_cast<int>(head_.size()); }
    void SetPageSize(int values) { pageSize_ = values > 0 ? values : 1; }
    int PageSize() const { return pageSize_; }

    // Allows reading from now on and reads the first page of the window (and, when the window does
    // not start at the first value, one page before it).
    void Arm();
    bool Armed() const { return armed_; }

    // The window becomes the one value (known to be in the list); returns its row.
    int ShowValue(const QVariant& value);
    // The first value that begins with the text (without regard to case, in Unicode: "ä" finds
    // "Ärger", as a comparison of QStrings does): the window moves there (once armed, with a page
    // of the values before it) and its row is returned. Without such a value nothing changes and
    // -1 is returned. A list that is held whole and one that is read page by page answer alike.
    int Seek(const QString& prefix);

    // The first value that begins with the text (without regard to case), read without moving
    // the window; a null QVariant when there is none. (An editable list completes typed text
    // with it.)
    std::optional<QVariant> FirstBeginningWith(const QString& prefix) const;

    // True when the whole list is held (searching it needs no reading).
    bool HoldsAll() const { return atStart_ && atEnd_; }
    // No value comes before (after) the window.
    bool AtStart() const { return atStart_; }
    bool AtEnd() const { return atEnd_; }
    // The window becomes the list's first (last) page: where Home and End of the list lead.
    void ShowStart();
    void ShowEnd();
    bool CanFetchBefore() const { return armed_ && !atStart_; }
    // Reads the page before the window; returns the number of rows inserted after the fixed entries.
    int FetchBefore();
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The values held now (for tests and measurements).
    int HeldValues() const { return static_cast<int>(values_.size()); }

private:
    std::vector<QVariant> Read(const std::optional<QVariant>& bound, bool inclusive, bool descending) const;
    // The first value of the whole list that begins with the text, read from the reader.
    std::optional<QVariant> ReadFirstBeginningWith(const QString& prefix) const;
    void Replace(std::vector<QVariant> values, bool atStart, bool atEnd);

    PageReader reader_;
    std::vector<Entry> head_;
    std::deque<QVariant> values_;
    bool atStart_ = true;  // no value comes before the window
    bool atEnd_ = false;   // no value comes after it
    bool armed_ = false;
    int pageSize_ = 500;
};

}  // namespace ui
