#pragma once
// The statement of the job log grid: the job number and the visible fields of table Jobs under
// the job log filter, ordered by job number, with the grid's column titles beside it.
//
//   JobLogQuery q = BuildJobLogQuery(state, settings, state.Language);
//   dtaJobs.SetRecordSource(q.sql, q.params);
//   model->SetColumnTitles(q.titles);
//
// Column names come from a fixed list; the filter values are bound parameters, so any text
// (apostrophes included) matches exactly itself. Titles are set by the grid model, not by the
// statement, so equal titles are allowed.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>

namespace client {

struct ClientState;
class SettingsStore;

struct JobLogQuery {
    QString sql;
    QVariantList params;
    QStringList titles;  // one per selected column, "ID" first
};

// Field 1 is the job number (always selected); fields 2 to 16 the columns of Jobs below.
QString JobLogFieldColumn(int field);
// The grid title of field 1 to 16 in the language (remark titles from the settings, without
// square brackets, periods, exclamation marks and grave accents).
QString JobLogFieldTitle(SettingsStore& settings, int16_t language, int field);
// Removes the characters a bracketed name cannot hold ("[", "]", ".", "!", "`").
QString CleanJobLogTitle(const QString& title);

JobLogQuery BuildJobLogQuery(const ClientState& state, SettingsStore& settings, int16_t language);

}  // namespace client
