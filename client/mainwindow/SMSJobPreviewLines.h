#pragma once
// The lines of the Preview command's window (lstPreview of frmSMSJobPreview), one per recipient:
// "SMS: <parts> / Characters: <characters> / <the text personalised for the row>". A list model
// that makes line i when the list asks for it, from the recipient's cells, so that a preview of
// a hundred thousand recipients costs what the window shows (the recipients grid cannot change
// while the modal preview is open).
//
//   SMSJobPreviewLines lines(state, cells, recipients, text, blinking, language);
//   preview.lstPreview->SetModel(&lines);
#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <functional>

namespace client {

struct ClientState;

class SMSJobPreviewLines : public QAbstractListModel {
public:
    // Reads a cell of the recipients grid: row 1 the first recipient, column 0 the name, 1 the
    // number, 2 to 4 the variable fields.
    using CellReader = std::function<QString(int row, int col)>;

    SMSJobPreviewLines(const ClientState& state, CellReader cells, int32_t recipients, QString text, bool blinking,
                       int16_t language, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Line i (0 the first recipient's).
    QString Line(int i) const;

private:
    const ClientState& state_;
    CellReader cells_;
    int32_t recipients_;
    QString text_;
    bool blinking_;
    QString smsCaption_;         // text 218 and ": "
    QString charactersCaption_;  // " / ", text 219 and ": "
};

}  // namespace client
