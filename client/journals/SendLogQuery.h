#pragma once
// The statement behind the send journal grid: the visible fields and the send journal filter
// (ClientState) give the columns and the WHERE clause. Filter values are bound parameters; the
// grid's column titles come from the model (Titles), not from SQL aliases.
//
//   SendJournalQuery q = BuildSendJournalQuery(state, state.Language);
//   dtaSendLog.SetRecordSource(q.sql, q.params);
//   model->SetColumnTitles(q.titles);
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <vector>

namespace client {

struct ClientState;

// Field numbers 1 to 18 of the send journal: their SendJournal column and header text.
struct SendLogField {
    int number;
    const char* column;
    int headerText;  // 0 for field 1 ("ID")
};
// The eighteen fields in number order (element 0 is field 1).
const std::vector<SendLogField>& SendLogFields();

struct SendJournalQuery {
    QString sql;              // the whole statement
    QString whereClause;      // "WHERE ... " or empty
    QVariantList params;      // values of the "?" of the where clause (and so of sql)
    QStringList titles;       // column titles of the grid, column 0 "ID"
    std::vector<int> fields;  // field number of each grid column (1 for column 0)
};

// Columns: lID as ID, then every visible field 2 to 18 in number order. Conditions, in this
// order, for each active filter: name, recipient, delivery status ("???" for -5000), reason code
// in either reason column ("???" for -5000; 0 only with status 1 or 2; others as three digits),
// job. Rows in ascending lID.
SendJournalQuery BuildSendJournalQuery(const ClientState& state, int16_t language);

// The reason code of a filter value as the journal stores it: three digits with leading zeros.
QString ReasonCodeFilterText(int16_t value);

}  // namespace client
