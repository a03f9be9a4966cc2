/*
 * Builds preview lines on demand from a cell reader and a fixed message text. The captions are
 * looked up once at construction; the view's requests reach Line through data, which reads the
 * cells, fills in the placeholders and measures the result. Nothing is cached, so a line asked for
 * twice is built twice.
 */
#include "mainwindow/SMSJobPreviewLines.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/LanguageTexts.h"
#include "mainwindow/frmSMSVantor.h"
#include "sending/JobSnapshot.h"
#include "sending/SubmitSMSBatch.h"

namespace client {

// The state is held by reference and must outlive the model. A negative recipient count becomes 0,
// which gives an empty list.
SMSJobPreviewLines::SMSJobPreviewLines(const ClientState& state, CellReader cells, int32_t recipients, QString text,
                                       bool blinking, int16_t language, QObject* parent)
    : QAbstractListModel(parent),
      state_(state),
      cells_(std::move(cells)),
      recipients_(std::max<int32_t>(recipients, 0)),
      text_(std::move(text)),
      blinking_(blinking),
      smsCaption_(GetLanguageText(language, 218) + QStringLiteral(": ")),
      charactersCaption_(QStringLiteral(" / ") + GetLanguageText(language, 219) + QStringLiteral(": ")) {}

int SMSJobPreviewLines::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : recipients_;
}

QVariant SMSJobPreviewLines::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
    return Line(index.row());
}

QString SMSJobPreviewLines::Line(int i) const {
    if (i < 0 || i >= recipients_) return QString();
    // Model row 0 is grid row 1.
    const int r = i + 1;
    JobRow row;
    row.name = cells_(r, 0);
    row.number = cells_(r, 1);
    for (int v = 0; v < 3; ++v) row.variables[static_cast<size_t>(v)] = cells_(r, v + 2);
    bool placeholders = false;
    const QString personal = ReplacePlaceholders(state_, row, text_, placeholders);
    int32_t characters = 0;
    int32_t parts = 0;
    // Measured on the personalised text, as the replaced values can change the length from row to
    // row.
    frmSMSVantor::TextSMSLengthInfo(personal, blinking_, characters, parts);
    return smsCaption_ + QString::number(parts) + charactersCaption_ + QString::number(characters) +
           QStringLiteral(" / ") + personal;
}

}  // namespace client
