#pragma once
// The phone book query that the main window's phone book grid and the phone book search dialog
// show: the five shown columns of Phonebook, narrowed by a search text found anywhere in them
// (a bound value; the LIKE wildcards of the database keep their meaning, apostrophes are
// removed), in the order of PhonebookSortMode.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "mainwindow/frmSMSVantor.h"

namespace client {

struct ClientState;
class SettingsStore;

frmSMSVantor::PhonebookQuery BuildPhonebookQuery(ClientState& state, const QString& searchText);
// " order by sName asc" and the three other orders; a mode outside 1..4 becomes 1.
QString GetPhonebookSortClause(ClientState& state);
// The titles of the query's columns: "ID", Name, Number and the captions of the three
// variable fields in the language.
QStringList PhonebookColumnTitles(SettingsStore& settings, int16_t language);
// The query with its values written in as quoted literals (apostrophes doubled), for showing.
QString PhonebookQueryDisplayText(const frmSMSVantor::PhonebookQuery& query);
// "Phonebook / <count> Records" in the language.
QString PhonebookRecordsCaption(int16_t language, qint64 count);

}  // namespace client
