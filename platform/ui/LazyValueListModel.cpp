#include "ui/LazyValueListModel.h"

#include <algorithm>

#include "ui/Hourglass.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ui {
namespace {

// Values held from which, when the model goes, the heap is handed back to the system at once.
constexpr size_t kTrimAfterValues = 20000;

}  // namespace

LazyValueListModel::LazyValueListModel(PageReader reader, QObject* parent)
    : QAbstractListModel(parent), reader_(std::move(reader)) {}

LazyValueListModel::~LazyValueListModel() {
    const size_t held = values_.size();
    values_.clear();
#if defined(__GLIBC__)
    // Many small texts leave the heap fragmented; the memory of a long list goes back when the
    // list does.
    if (held >= kTrimAfterValues) malloc_trim(0);
#endif
}

void LazyValueListModel::SetHead(std::vector<Entry> head) {
    beginResetModel();
    head_ = std::move(head);
    endResetModel();
}

void LazyValueListModel::SetHeadText(int row, const QString& text) {
    if (row < 0 || row >= HeadCount()) return;
    head_[static_cast<size_t>(row)].text = text;
    emit dataChanged(index(row), index(row));
}

std::vector<QVariant> LazyValueListModel::Read(const std::optional<QVariant>& bound, bool inclusive,
                                               bool descending) const {
    HourglassGuard busy;
    return reader_(bound, inclusive, descending, pageSize_);
}

void LazyValueListModel::Replace(std::vector<QVariant> values, bool atStart, bool atEnd) {
    beginResetModel();
    values_.assign(values.begin(), values.end());
    atStart_ = atStart;
    atEnd_ = atEnd;
    endResetModel();
}

void LazyValueListModel::Arm() {
    if (armed_) return;
    armed_ = true;
    if (values_.size() < static_cast<size_t>(pageSize_)) fetchMore();
    FetchBefore();
}

int LazyValueListModel::ShowValue(const QVariant& value) {
    Replace({value}, false, false);
    return HeadCount();
}

int LazyValueListModel::Seek(const QString& prefix) {
    if (prefix.isEmpty()) return -1;
    auto begins = [&prefix](const QVariant& v) { return v.toString().startsWith(prefix, Qt::CaseInsensitive); };
    if (atStart_ && atEnd_) {
        // Everything is held: the list's order decides, without reading.
        const auto it = std::find_if(values_.begin(), values_.end(), begins);
        return it == values_.end() ? -1 : HeadCount() + static_cast<int>(it - values_.begin());
    }
    std::vector<QVariant> found = Read(QVariant(prefix), true, false);
    if (found.empty() || !begins(found.front())) return -1;
    const bool atEnd = found.size() < static_cast<size_t>(pageSize_);
    const size_t window = found.size();
    Replace(std::move(found), false, atEnd);
    // A list on the screen gets the values before the match too, so that it can scroll up.
    if (armed_) FetchBefore();
    return HeadCount() + static_cast<int>(values_.size() - window);  // reading before only inserts before
}

std::optional<QVariant> LazyValueListModel::FirstBeginningWith(const QString& prefix) const {
    if (prefix.isEmpty()) return std::nullopt;
    auto begins = [&prefix](const QVariant& v) { return v.toString().startsWith(prefix, Qt::CaseInsensitive); };
    if (atStart_ && atEnd_) {
        const auto it = std::find_if(values_.begin(), values_.end(), begins);
        if (it == values_.end()) return std::nullopt;
        return *it;
    }
    const std::vector<QVariant> found = reader_(QVariant(prefix), true, false, 1);
    if (found.empty() || !begins(found.front())) return std::nullopt;
    return found.front();
}

int LazyValueListModel::FetchBefore() {
    if (!CanFetchBefore() || values_.empty()) return 0;
    const std::vector<QVariant> page = Read(values_.front(), false, true);
    if (page.size() < static_cast<size_t>(pageSize_)) atStart_ = true;
    if (page.empty()) return 0;
    const int n = static_cast<int>(page.size());
    beginInsertRows(QModelIndex(), HeadCount(), HeadCount() + n - 1);
    for (const QVariant& v : page) values_.push_front(v);  // read descending
    endInsertRows();
    return n;
}

bool LazyValueListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && armed_ && !atEnd_;
}

void LazyValueListModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !armed_ || atEnd_) return;
    // The window is empty only before the first page.
    const std::vector<QVariant> page =
        values_.empty() ? Read(std::nullopt, false, false) : Read(values_.back(), false, false);
    if (page.size() < static_cast<size_t>(pageSize_)) atEnd_ = true;
    if (page.empty()) return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(page.size()) - 1);
    values_.insert(values_.end(), page.begin(), page.end());
    endInsertRows();
}

int LazyValueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : HeadCount() + static_cast<int>(values_.size());
}

QVariant LazyValueListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int row = index.row();
    if (row < HeadCount()) {
        const Entry& e = head_[static_cast<size_t>(row)];
        if (role == Qt::DisplayRole || role == Qt::EditRole) return e.text;
        if (role == Qt::UserRole) return e.data;
        return {};
    }
    const QVariant& v = values_[static_cast<size_t>(row - HeadCount())];
    if (role == Qt::DisplayRole || role == Qt::EditRole) return v.isNull() ? QString() : v.toString();
    if (role == Qt::UserRole) return 0;
    return {};
}

}  // namespace ui
