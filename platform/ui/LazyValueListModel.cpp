#include "ui/LazyValueListModel.h"

#include <QHash>
#include <algorithm>

#include "ui/Hourglass.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ui {
namespace {

// Values held from which, when the model goes, the heap is handed back to the system at once.
constexpr size_t kTrimAfterValues = 20000;

bool Begins(const QVariant& value, const QString& prefix) {
    return value.toString().startsWith(prefix, Qt::CaseInsensitive);
}

// The characters of each case folding that has more than one (QChar::toCaseFolded, which a
// comparison without regard to case uses): "ä" and "Ä", "k", "K" and the Kelvin sign.
const QHash<char32_t, std::vector<char32_t>>& CaseMates() {
    static const QHash<char32_t, std::vector<char32_t>> mates = [] {
        QHash<char32_t, std::vector<char32_t>> m;
        // Every character with case lies in the first two planes.
        for (char32_t c = 0; c < 0x20000; ++c) {
            if (c >= 0xD800 && c < 0xE000) continue;
            const char32_t folded = QChar::toCaseFolded(c);
            if (folded == c) continue;
            auto& list = m[folded];
            if (list.empty()) list.push_back(folded);
            list.push_back(c);
        }
        return m;
    }();
    return mates;
}

// The spellings of a character that the list's order keeps apart: all of its case folding, of
// which ASCII letters count once (the order does not tell "a" from "A").
std::vector<char32_t> OrderedSpellings(char32_t c) {
    const auto it = CaseMates().constFind(QChar::toCaseFolded(c));
    std::vector<char32_t> spellings;
    for (char32_t s : it == CaseMates().constEnd() ? std::vector<char32_t>{c} : *it) {
        if (s >= 'A' && s <= 'Z') s += 'a' - 'A';
        if (std::find(spellings.begin(), spellings.end(), s) == spellings.end()) spellings.push_back(s);
    }
    return spellings;
}

// Before in the list's order (the database's NOCASE: UTF-8 bytes, ASCII letters without regard to
// case); Null comes first.
bool InOrderBefore(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
    const QByteArray x = a.toString().toUtf8(), y = b.toString().toUtf8();
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : static_cast<unsigned char>(c);
    };
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                        [&](char p, char q) { return lower(p) < lower(q); });
}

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

void LazyValueListModel::ShowStart() {
    std::vector<QVariant> page = Read(std::nullopt, false, false);
    const bool atEnd = page.size() < static_cast<size_t>(pageSize_);
    Replace(std::move(page), true, atEnd);
}

void LazyValueListModel::ShowEnd() {
    std::vector<QVariant> page = Read(std::nullopt, false, true);
    const bool atStart = page.size() < static_cast<size_t>(pageSize_);
    std::reverse(page.begin(), page.end());  // read descending
    Replace(std::move(page), atStart, true);
}

int LazyValueListModel::ShowValue(const QVariant& value) {
    Replace({value}, false, false);
    return HeadCount();
}

std::optional<QVariant> LazyValueListModel::ReadFirstBeginningWith(const QString& prefix) const {
    // Values that begin with the text without regard to case lie where each spelling of it lies in
    // the list's order ("Ärger" and "ärger" far apart, "a" and "A" together). The spellings are
    // made a character at a time; where a character has more than one, and at the end, the first
    // value at each spelling is read and only the spellings that some value begins with go on.
    // The first of the values found, in the list's order, is the answer.
    std::vector<QString> spellings{QString()};
    std::vector<QVariant> firsts;
    const QList<uint> characters = prefix.toUcs4();
    for (qsizetype i = 0; i < characters.size() && !spellings.empty(); ++i) {
        const std::vector<char32_t> alternatives = OrderedSpellings(characters[i]);
        const bool last = i + 1 == characters.size();
        if (alternatives.size() == 1 && !last) {
            for (QString& head : spellings) head += QString::fromUcs4(alternatives.data(), 1);
            continue;
        }
        const QString typed = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), i + 1);
        std::vector<QString> next;
        firsts.clear();
        for (const QString& head : spellings) {
            for (const char32_t c : alternatives) {
                const QString spelling = head + QString::fromUcs4(&c, 1);
                // The first value at or after a spelling begins with it when any value does.
                const std::vector<QVariant> first = reader_(QVariant(spelling), true, false, 1);
                if (first.empty() || !Begins(first.front(), typed)) continue;
                next.push_back(spelling);
                firsts.push_back(first.front());
            }
        }
        spellings = std::move(next);
    }
    if (firsts.empty()) return std::nullopt;
    return *std::min_element(firsts.begin(), firsts.end(), InOrderBefore);
}

int LazyValueListModel::Seek(const QString& prefix) {
    if (prefix.isEmpty()) return -1;
    auto begins = [&prefix](const QVariant& v) { return Begins(v, prefix); };
    if (atStart_ && atEnd_) {
        // Everything is held: the list's order decides, without reading.
        const auto it = std::find_if(values_.begin(), values_.end(), begins);
        return it == values_.end() ? -1 : HeadCount() + static_cast<int>(it - values_.begin());
    }
    std::vector<QVariant> found;
    {
        HourglassGuard busy;
        const std::optional<QVariant> first = ReadFirstBeginningWith(prefix);
        if (!first) return -1;
        found = reader_(*first, true, false, pageSize_);
    }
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
    if (atStart_ && atEnd_) {
        const auto it =
            std::find_if(values_.begin(), values_.end(), [&prefix](const QVariant& v) { return Begins(v, prefix); });
        if (it == values_.end()) return std::nullopt;
        return *it;
    }
    return ReadFirstBeginningWith(prefix);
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
