#pragma once
// The lines of the deferred delivery dialog's scheduling preview (lstSchedulingPreview): either
// a few fixed lines (the single message, the invalid-settings line) or a periodic series,
// "Message <i> scheduled for <send time>" for each message i of one recipient. The send times of
// a series are computed when it is set (a time that cannot be computed fails there, before the
// list changes); each line's text is made when the list shows it.
//
//   SchedulingPreviewLines lines;
//   lstSchedulingPreview->SetModel(&lines);
//   lines.ShowSeries(GetLanguageText(language, 193), GetLanguageText(language, 194), times);
#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <vector>

namespace client {

class SchedulingPreviewLines : public QAbstractListModel {
public:
    explicit SchedulingPreviewLines(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Line i (0 the first); empty outside the list.
    QString Line(int i) const;

    void Clear();
    void ShowLines(const QStringList& lines);
    // The series: message texts 193 and 194 in the language and the OLE send time of each message.
    void ShowSeries(const QString& message, const QString& scheduledFor, std::vector<double> times);

private:
    QStringList lines_;
    QString message_;
    QString scheduledFor_;
    std::vector<double> times_;
};

}  // namespace client
