// The phone book on the Recipients tab: the query and its search box, the editor of one record
// with Save and Delete, new entries from the new-entry dialog, and the name of a number.
#include "mainwindow/Phonebook.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "db/Recordset.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "foundation/ClientState.h"
#include "foundation/FailureReport.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "mainwindow/frmPhonebookAddNew.h"
#include "ui/BoundGridModel.h"
#include "ui/FlexGrid.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"

namespace client {
namespace {

// The editor's fields: column of the query and the control that shows it.
const QStringList& EditorFields() {
    static const QStringList fields{QStringLiteral("sName"), QStringLiteral("sNumber"), QStringLiteral("Variable1"),
                                    QStringLiteral("Variable2"), QStringLiteral("Variable3")};
    return fields;
}

QString TextOf(const QWidget& form, const QString& name) {
    const auto* box = form.findChild<QLineEdit*>(name);
    return box ? box->text() : QString();
}

}  // namespace

// --- The query ------------------------------------------------------------------------------

QString GetPhonebookSortClause(ClientState& state) {
    switch (state.PhonebookSortMode) {
        case 1:
            return QStringLiteral(" order by sName asc");
        case 2:
            return QStringLiteral(" order by sName desc");
        case 3:
            return QStringLiteral(" order by sNumber asc");
        case 4:
            return QStringLiteral(" order by sNumber desc");
        default:
            state.PhonebookSortMode = 1;
            return QStringLiteral(" order by sName asc");
    }
}

frmSMSVantor::PhonebookQuery BuildPhonebookQuery(ClientState& state, const QString& searchText) {
    // The column titles are the grid's, not SQL aliases; the search text is a bound value whose
    // wildcards keep their meaning.
    frmSMSVantor::PhonebookQuery q;
    QString s = searchText;
    s.remove(QLatin1Char('\''));
    q.sql = QStringLiteral("SELECT ID, sName, sNumber, Variable1, Variable2, Variable3 FROM Phonebook ");
    if (!s.isEmpty()) {
        q.sql += QStringLiteral(
            "WHERE (sName like ? or sNumber like ? or Variable1 like ? or Variable2 like ? or Variable3 like ?) ");
        const QString pattern = QLatin1Char('*') + s + QLatin1Char('*');
        for (int i = 0; i < 5; ++i) q.params << pattern;
    }
    q.sql += GetPhonebookSortClause(state);
    return q;
}

QStringList PhonebookColumnTitles(SettingsStore& settings, int16_t language) {
    QStringList titles{QStringLiteral("ID"), GetLanguageText(language, 196), GetLanguageText(language, 197)};
    for (int n = 1; n <= 3; ++n) titles << GetPhonebookVariableFieldCaption(settings, language, n);
    return titles;
}

QString PhonebookQueryDisplayText(const frmSMSVantor::PhonebookQuery& query) {
    QString text;
    int next = 0;
    for (const QChar c : query.sql) {
        if (c == QLatin1Char('?') && next < query.params.size()) {
            QString value = query.params[next++].toString();
            text += QLatin1Char('\'') + value.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        } else {
            text += c;
        }
    }
    return text;
}

QString PhonebookRecordsCaption(int16_t language, qint64 count) {
    return GetLanguageText(language, 892).replace(kTextMark, QString::number(count));
}

frmSMSVantor::PhonebookQuery frmSMSVantor::BuildPhonebookQuery(const QString& searchText) const {
    return client::BuildPhonebookQuery(state_, searchText);
}

QString frmSMSVantor::GetPhonebookSortClause() {
    return client::GetPhonebookSortClause(state_);
}

void frmSMSVantor::BindPhonebookGrid() {
    auto* model = qobject_cast<ui::BoundGridModel*>(&grdPhonebook->Backing());
    if (model == nullptr) {
        model = new ui::BoundGridModel(&dtaPhonebook);
        grdPhonebook->SetBacking(model);
    }
    model->SetColumnTitles(PhonebookColumnTitles(*settings_, state_.Language));
}

// --- Search ---------------------------------------------------------------------------------

void frmSMSVantor::txtFilter_Change() {
    // Keys typed while a search runs make one more search when it ends, for the text as it then
    // stands (the box stays usable; the window repaints meanwhile).
    if (phonebookSearch_.Running()) {
        phonebookSearch_.Run(state_.CurrentDatabase, {});
        return;
    }
    ui::SetHourglass();
    phonebookSearch_.Run(state_.CurrentDatabase, [this] { SearchPhonebook(); });
    ui::ClearHourglass();
    if (phonebookSearch_.TakeCloseWanted()) {
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (txtFilter->isVisible()) txtFilter->setFocus();
}

void frmSMSVantor::SearchPhonebook() {
    // A search the database refuses (an unclosed "[") ends quietly; the grid keeps what it showed.
    if (unloaded_) return;
    try {
        const PhonebookQuery q = BuildPhonebookQuery(txtFilter->text());
        dtaPhonebook.SetRecordSource(q.sql, q.params);
        dtaPhonebook.Refresh();
        BindPhonebookGrid();
        UpdatePhonebookFrameCaption();
    } catch (const std::exception&) {
    }
}

void frmSMSVantor::ShowPhonebookInLanguage() {
    // The query does not hold the column titles (the grid's model sets them), so the language
    // needs no new query: the search runs again only when the data control does not show the
    // search box's query yet. Start-up thus reads the phone book once.
    const PhonebookQuery q = BuildPhonebookQuery(txtFilter->text());
    if (q.sql != dtaPhonebook.RecordSource() || q.params != dtaPhonebook.RecordSourceParameters()) {
        txtFilter_Change();
        return;
    }
    BindPhonebookGrid();
    UpdatePhonebookFrameCaption();
    if (txtFilter->isVisible()) txtFilter->setFocus();
}

void frmSMSVantor::UpdatePhonebookFrameCaption() {
    const qint64 count = dtaPhonebook.HasRecordset() ? dtaPhonebook.Recordset().RecordCount() : 0;
    fraPhonebook->setTitle(PhonebookRecordsCaption(state_.Language, count));
}

// --- The editor -----------------------------------------------------------------------------

void frmSMSVantor::grdPhonebook_Click() {
    // Loads the record of the selection end row into the editor; a row whose record is gone
    // leaves the editor as it is, and an empty line (a record another program deleted before the
    // grid read it) the current record too.
    if (grdPhonebook->Rows() < 2 || grdPhonebook->RowSel() < 1) return;
    const std::optional<int32_t> key = GridRowKey(*grdPhonebook, grdPhonebook->RowSel());
    if (!key) return;
    const int32_t id = *key;
    currentPhonebookID_ = id;
    if (!dtaPhonebook.HasRecordset()) return;
    db::Recordset& rs = dtaPhonebook.Recordset();
    rs.FindFirst({{QStringLiteral("ID"), db::Op::Eq, id}});
    if (rs.NoMatch()) return;
    txtPhonebookName->setText(rs.Value(QStringLiteral("sName")).toString());
    txtPhonebookPhoneNumber->setText(rs.Value(QStringLiteral("sNumber")).toString());
    for (int n = 1; n <= 3; ++n)
        txtPhonebookVariableField[n]->setText(rs.Value(QStringLiteral("Variable%1").arg(n)).toString());
}

void frmSMSVantor::cmdUpdate_Click() {
    if (RunActive()) return;  // the running job reads the phone book's names
    // The editor goes into the record it was loaded from, or into a new record when there is
    // none (nothing loaded yet, or the record is gone). Texts are stored as they stand.
    const QString texts[5] = {txtPhonebookName->text(), txtPhonebookPhoneNumber->text(),
                              txtPhonebookVariableField[1]->text(), txtPhonebookVariableField[2]->text(),
                              txtPhonebookVariableField[3]->text()};
    try {
        db::Recordset rs(state_.CurrentDatabase, QStringLiteral("select * from Phonebook where ID = ?"),
                         {currentPhonebookID_});
        const bool edited = !rs.Eof();
        // Kept by the records' keys: the edited record may move in the sorted list, and others
        // may have changed the phone book meanwhile.
        GridKeySelection selection;
        if (edited) {
            selection = SaveGridKeySelection(*grdPhonebook);
            rs.Edit();
        } else {
            rs.AddNew();
        }
        for (int i = 0; i < 5; ++i) rs.SetValue(EditorFields()[i], texts[i]);
        rs.Update();
        if (!edited) currentPhonebookID_ = static_cast<int32_t>(rs.LastModified());
        rs.Close();
        dtaPhonebook.Refresh();
        UpdatePhonebookFrameCaption();
        if (edited) {
            RestoreGridKeySelection(*grdPhonebook, selection);
        } else {
            SetCorrectTopRowWithinPhonebook(currentPhonebookID_);
        }
    } catch (const std::exception& e) {
        // What was stored stays stored; the editor keeps its texts.
        ShowErrorOccurred(state_, e, this);
    }
}

void frmSMSVantor::DeleteSelectedPhonebookRecords() {
    if (RunActive()) return;
    if (grdPhonebook->Rows() < 2) return;
    // The records of every block of the selection (a save puts it back in several when others
    // added rows between its records meanwhile), never the rows between them nor empty lines.
    const std::vector<int32_t> ids = GridRowKeys(*grdPhonebook, SelectedDataRows(*grdPhonebook));
    if (ids.empty()) return;
    const QString question = GetLanguageText(state_.Language, 208) + QLatin1Char(' ') + QString::number(ids.size()) +
                             QLatin1Char(' ') + GetLanguageText(state_.Language, 209);
    if (ui::MsgBox(question, ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Question, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this) != ui::MsgBoxResult::OK)
        return;
    try {
        ui::HourglassGuard busy;
        db::Recordset& rs = dtaPhonebook.Recordset();
        db::Transaction tx(dtaPhonebook.Database());
        for (int32_t id : ids) {
            rs.FindFirst({{QStringLiteral("ID"), db::Op::Eq, id}});
            if (!rs.NoMatch()) rs.Delete();
        }
        tx.Commit();
    } catch (const std::exception& e) {
        // Nothing of the selection is deleted (the transaction goes back).
        ShowErrorOccurred(state_, e, this);
    }
    // The search queries again (and sets the frame caption); then the editor follows the grid.
    txtFilter_Change();
    try {
        grdPhonebook_Click();
    } catch (const std::exception&) {
    }
}

void frmSMSVantor::cmdAddNew_Click() {
    if (RunActive()) return;
    frmPhonebookAddNew dialog(
        state_, [this](QWidget& inputForm) { SaveNewPhoneBookRecord(inputForm); }, this);
    ui::ShowModal(&dialog, this);
}

void frmSMSVantor::SaveNewPhoneBookRecord(QWidget& inputForm) {
    db::Recordset& rs = dtaPhonebook.Recordset();  // valid until the refresh below
    // A refused write (the file locked by another program) leaves no half-made row in the data
    // control; the dialog reports it and keeps its input.
    rs.AddRow([&] {
        rs.SetValue(QStringLiteral("sName"), TextOf(inputForm, QStringLiteral("txtPhonebookName")));
        rs.SetValue(QStringLiteral("sNumber"), TextOf(inputForm, QStringLiteral("txtPhonebookPhoneNumber")));
        for (int n = 1; n <= 3; ++n)
            rs.SetValue(QStringLiteral("Variable%1").arg(n),
                        TextOf(inputForm, QStringLiteral("txtPhonebookVariableField_%1").arg(n)));
    });
    const auto newID = static_cast<int32_t>(rs.LastModified());
    dtaPhonebook.Refresh();
    QApplication::processEvents();
    UpdatePhonebookFrameCaption();
    SetCorrectTopRowWithinPhonebook(newID);
    // The editor and the current ID name the same record: the new one when the grid shows it,
    // else the record of the row the grid selected instead (the new one in an empty grid).
    const int row = grdPhonebook->Row();
    if (row >= 1 && GridRowKey(*grdPhonebook, row) != newID) {
        grdPhonebook_Click();
        return;
    }
    // The refresh gave the data control a new recordset; the new record is read from the table
    // (the query may not hold it).
    currentPhonebookID_ = newID;
    db::Recordset stored(state_.CurrentDatabase, QStringLiteral("select * from Phonebook where ID = ?"), {newID});
    if (!stored.Eof()) {
        txtPhonebookName->setText(stored.Value(QStringLiteral("sName")).toString());
        txtPhonebookPhoneNumber->setText(stored.Value(QStringLiteral("sNumber")).toString());
        for (int n = 1; n <= 3; ++n)
            txtPhonebookVariableField[n]->setText(stored.Value(QStringLiteral("Variable%1").arg(n)).toString());
    }
}

void frmSMSVantor::SetCorrectTopRowWithinPhonebook(int32_t id) {
    // The row of the record: its place in the data control's query (the grid shows the same
    // query), or the last row when the query does not hold it.
    QApplication::processEvents();
    const int rows = grdPhonebook->Rows();
    int row = rows - 1;
    if (dtaPhonebook.HasRecordset()) {
        db::Recordset& rs = dtaPhonebook.Recordset();
        rs.FindFirst({{QStringLiteral("ID"), db::Op::Eq, id}});
        if (!rs.NoMatch()) row = std::min(rows - 1, static_cast<int>(rs.AbsolutePosition()) + 1);
    }
    grdPhonebook->SetRow(row);
    // Scrolled only when the row lies at or below the visible part.
    const double passed = row * grdPhonebook->RowHeightTwips(0);
    if (row >= 1 && grdPhonebook->HeightTwips() <= passed) grdPhonebook->SetTopRow(row);
}

// --- Names of numbers -----------------------------------------------------------------------

QString frmSMSVantor::PhonebookNameByNumberQuery() {
    // The first record of the phone book query with the number (the database's text equality:
    // no normalisation, case does not matter), asked of the query by the number's index, not
    // walked. The query's own values come first, the number last.
    return QStringLiteral("SELECT sName FROM (") + dtaPhonebook.RecordSource() + QStringLiteral(") WHERE sNumber = ?") +
           GetPhonebookSortClause() + QStringLiteral(", ID LIMIT 1");
}

void frmSMSVantor::PhonebookToFirstRecord() {
    try {
        db::Recordset& rs = dtaPhonebook.Recordset();
        if (!rs.Eof() || !rs.Bof()) rs.MoveFirst();
    } catch (const std::exception&) {
    }
}

QString frmSMSVantor::GetPhonebookNameByNumber(const QString& number) {
    // The data control goes back to its first row.
    QString name;
    try {
        if (!dtaPhonebook.HasRecordset()) return name;
        QVariantList params = dtaPhonebook.RecordSourceParameters();
        params << number;
        db::Recordset first(dtaPhonebook.Database(), PhonebookNameByNumberQuery(), params);
        if (!first.Eof()) name = first.Value(0).toString();
    } catch (const std::exception&) {
        return QString();
    }
    PhonebookToFirstRecord();
    return name;
}

QHash<QString, QString> frmSMSVantor::GetPhonebookNamesByNumbers(const QStringList& numbers) {
    // One statement, prepared once and run for each number: a job's hundred thousand numbers cost
    // an index look-up each, not a recordset each. A number whose look-up fails gets the empty
    // text, as GetPhonebookNameByNumber gives it.
    QHash<QString, QString> names;
    names.reserve(numbers.size());
    for (const QString& number : numbers) names.insert(number, QString());
    if (!dtaPhonebook.HasRecordset() || names.isEmpty()) return names;
    try {
        // One read transaction for all of them: a statement outside one takes and drops the
        // file's read lock by itself each time.
        db::Database database = dtaPhonebook.Database();
        db::Transaction reading(database, db::Database::Begin::Deferred);
        const QVariantList source = dtaPhonebook.RecordSourceParameters();
        db::Statement lookup(database.Handle(), PhonebookNameByNumberQuery());
        for (int i = 0; i < source.size(); ++i) lookup.Bind(i + 1, source[i]);
        const int numberIndex = static_cast<int>(source.size()) + 1;
        // In the order of the numbers' index: each look-up finds the pages of the one before it in
        // the page cache (in the hash's order every one reads pages of its own from the file).
        QStringList ordered = names.keys();
        std::sort(ordered.begin(), ordered.end());
        for (const QString& number : ordered) {
            try {
                lookup.Bind(numberIndex, number);
                if (lookup.Step()) names[number] = lookup.Column(0).toString();
            } catch (const std::exception&) {
            }
            lookup.Reset();
        }
        lookup = db::Statement();
        reading.Commit();
    } catch (const std::exception&) {
    }
    PhonebookToFirstRecord();
    return names;
}

}  // namespace client
