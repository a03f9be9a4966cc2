/*
 * A Qt list model that shows either fixed lines or a numbered series of send times. ShowLines and
 * ShowSeries each empty the other's container, so rowCount can add both sizes and Line can tell by
 * the index which one to read. A view gets its text through data, which hands the row to Line.
 */
#include "sending/SchedulingPreviewLines.h"

#include <utility>

#include "vb/DateText.h"

namespace client {

SchedulingPreviewLines::SchedulingPreviewLines(QObject* parent) : QAbstractListModel(parent) {}

int SchedulingPreviewLines::rowCount(const QModelIndex& parent) const {
    // Items of a flat list have no children.
    if (parent.isValid()) return 0;
    return static_cast<int>(lines_.size() + static_cast<qsizetype>(times_.size()));
}

QVariant SchedulingPreviewLines::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
    return Line(index.row());
}

QString SchedulingPreviewLines::Line(int i) const {
    if (i < 0 || i >= rowCount()) return QString();
    if (i < lines_.size()) return lines_[i];
    // Counts from 0 while the text counts from 1: row 0 of a series shows number 1.
    const auto k = static_cast<size_t>(i - lines_.size());
    return message_ + QLatin1Char(' ') + QString::number(k + 1) + QLatin1Char(' ') + scheduledFor_ + QLatin1Char(' ') +
           vb::FormatDisplayDate(times_[k]);
}

void SchedulingPreviewLines::Clear() {
    ShowLines({});
}

void SchedulingPreviewLines::ShowLines(const QStringList& lines) {
    beginResetModel();
    lines_ = lines;
    times_.clear();
    endResetModel();
}

void SchedulingPreviewLines::ShowSeries(const QString& message, const QString& scheduledFor,
                                        std::vector<double> times) {
    // The fields change between begin and end of the reset, so an attached view does not keep rows
    // of the old content.
    beginResetModel();
    lines_.clear();
    message_ = message;
    scheduledFor_ = scheduledFor;
    times_ = std::move(times);
    endResetModel();
}

}  // namespace client
