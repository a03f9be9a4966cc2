// The message templates of the Text SMS tab: the list of table Templates, the editor with its
// length counter, and the commands to add, save, delete and copy a template into the message.
#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "db/Recordset.h"
#include "db/Transaction.h"
#include "foundation/FormHelpers.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/PhoneNumbers.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FlexGrid.h"
#include "ui/PromptService.h"

namespace client {
namespace {

QString ShownText(QString stored) {
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    stored.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return stored;
}

db::Criteria ById(int32_t id) {
    return {{QStringLiteral("ID"), db::Op::Eq, id}};
}

}  // namespace

void frmSMSVantor::grdTemplates_Click() {
    if (grdTemplates->Rows() < 2 || grdTemplates->RowSel() < 1) return;
    // An empty line (a template another program deleted before the grid read it) loads nothing.
    const std::optional<int32_t> id = GridRowKey(*grdTemplates, grdTemplates->RowSel());
    if (!id) return;
    CurrentTemplateID = *id;
    db::Recordset& rs = dtaTemplates.Recordset();
    rs.FindFirst(ById(CurrentTemplateID));
    if (rs.NoMatch()) return;
    txtTemplateMessage->setPlainText(ShownText(rs.Value(QStringLiteral("Message")).toString()));
}

void frmSMSVantor::cmdTemplateAddnew_Click() {
    if (RunActive()) return;  // greyed out while a run is active
    db::Recordset& rs = dtaTemplates.Recordset();
    rs.AddNew();
    rs.SetValue(QStringLiteral("Message"), CrLfText(*txtTemplateMessage));
    rs.Update();
    CurrentTemplateID = static_cast<int32_t>(rs.LastModified());
    dtaTemplates.Refresh();
}

void frmSMSVantor::cmdTemplateSave_Click() {
    if (RunActive()) return;
    // The loaded template, or a new one when it is gone or none was loaded; the current ID stays.
    db::Recordset& rs = dtaTemplates.Recordset();
    rs.FindFirst(ById(CurrentTemplateID));
    if (rs.NoMatch()) {
        rs.AddNew();
    } else {
        rs.Edit();
    }
    rs.SetValue(QStringLiteral("Message"), CrLfText(*txtTemplateMessage));
    rs.Update();
    dtaTemplates.Refresh();
}

void frmSMSVantor::cmdTemplateDelete_Click() {
    if (RunActive()) return;  // its question would hold a running exchange
    if (grdTemplates->Rows() < 2) return;
    const std::vector<int32_t> ids = GridRowKeys(*grdTemplates, SelectedDataRows(*grdTemplates));
    if (ids.empty()) return;
    const QString question = GetLanguageText(state_.Language, 208) + QLatin1Char(' ') + QString::number(ids.size()) +
                             QLatin1Char(' ') + GetLanguageText(state_.Language, 209);
    if (ui::MsgBox(question, ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Question, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this) != ui::MsgBoxResult::OK)
        return;
    db::Recordset& rs = dtaTemplates.Recordset();
    {
        db::Transaction tx(dtaTemplates.Database());
        for (int32_t id : ids) {
            rs.FindFirst(ById(id));
            if (!rs.NoMatch()) rs.Delete();
        }
        tx.Commit();
    }
    dtaTemplates.Refresh();
}

void frmSMSVantor::cmdTemplateCopy_Click() {
    if (RunActive()) return;  // the running job keeps its text
    // The message's own change handler runs its counters and checks.
    txtSMS->setPlainText(txtTemplateMessage->toPlainText());
}

void frmSMSVantor::txtTemplateMessage_Change() {
    const auto t = [this](int n) { return GetLanguageText(state_.Language, n); };
    const QString text = CrLfText(*txtTemplateMessage);
    if (TextContainsPlaceholder(state_, text)) {
        lblCharsLeftTemplate->setText(t(221) + QLatin1Char(' ') + t(239));
        lblNeededPartsTemplate->setText(t(222) + QLatin1Char(' ') + t(239));
        return;
    }
    // Every character counts once and a line break twice; the template counter knows neither the
    // blinking option nor the edition's suffix.
    const auto length = static_cast<int32_t>(text.size());
    lblCharsLeftTemplate->setText(t(221) + QLatin1Char(' ') +
                                  QString::number(GetRemainingCharactersInPart(length, false, true)));
    lblNeededPartsTemplate->setText(t(222) + QLatin1Char(' ') + QString::number(GetNumberOfSMSParts(length, false)));
}

}  // namespace client
