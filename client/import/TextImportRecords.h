#pragma once
// How the import window turns the selected grid rows into records: the mapping list of the
// field drop-downs and the values of one row for the current recipients and for the phone book.
//
// Field numbers: 0 ignored, 1 name, 2 number, 3 to 5 the phone book variable fields 1 to 3. The
// cells of every column mapped to one field are joined in column order, each followed by one
// blank.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace client {

inline constexpr int kImportFieldIgnore = 0;
inline constexpr int kImportFieldName = 1;
inline constexpr int kImportFieldNumber = 2;
inline constexpr int kImportFieldCount = 5;  // field numbers 1 to 5

// Longest text the phone book stores per field number 1 to 5 (sName, sNumber, Variable1..3).
inline constexpr std::array<int, kImportFieldCount> kPhonebookImportWidths{150, 20, 50, 50, 50};
// The phone book columns of field numbers 1 to 5.
inline constexpr std::array<const char*, kImportFieldCount> kPhonebookImportColumns{"sName", "sNumber", "Variable1",
                                                                                    "Variable2", "Variable3"};

// One mapped column.
struct ImportFieldMapping {
    int field = 0;
    int column = 0;
    bool operator==(const ImportFieldMapping&) const = default;
};
using ImportMappingList = std::vector<ImportFieldMapping>;

// One pair per column whose field number is not 0, in column order.
ImportMappingList BuildImportMappingList(const std::vector<int>& fieldOfColumn);

// The values of field numbers 1 to 5 (index 0 to 4) of one row; cells past the row's end count
// as empty. With removeTabs every TAB is removed from a value after each append.
std::array<QString, kImportFieldCount> BuildImportRowValues(const QStringList& cells, const ImportMappingList& mapping,
                                                            bool removeTabs);

// The recipients grid line of a row: the values without their trailing blank, joined by TAB,
// blanks removed at both ends of the line.
QString ImportRecipientLine(const QStringList& cells, const ImportMappingList& mapping);

// The phone book values of a row, in UTF-8: each trimmed of blanks and cut to its field's width
// in characters (a surrogate pair kept whole); an empty value leaves the field unset. A field of
// one column is a part of its cell, read where the cell lies; only a field of several columns
// (their join) is copied.
struct ImportPhonebookValues {
    // The cells of the row by column, in UTF-8; empty past the row's last field.
    using Cells = std::function<QByteArrayView(int column)>;
    ImportPhonebookValues(const Cells& cells, const ImportMappingList& mapping);
    ImportPhonebookValues(const ImportPhonebookValues&) = delete;
    ImportPhonebookValues& operator=(const ImportPhonebookValues&) = delete;

    // Field numbers 1 to 5 at index 0 to 4; valid while the cells and this object live.
    std::array<QByteArrayView, kImportFieldCount> values;

private:
    std::array<QByteArray, kImportFieldCount> joined_;
};

}  // namespace client
