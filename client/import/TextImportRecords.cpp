#include "import/TextImportRecords.h"

#include <algorithm>

#include "vb/Strings.h"

namespace client {
ImportMappingList BuildImportMappingList(const std::vector<int>& fieldOfColumn) {
    ImportMappingList mapping;
    for (size_t col = 0; col < fieldOfColumn.size(); ++col) {
        const int field = fieldOfColumn[col];
        if (field >= 1 && field <= kImportFieldCount) mapping.push_back({field, static_cast<int>(col)});
    }
    return mapping;
}

std::array<QString, kImportFieldCount> BuildImportRowValues(const QStringList& cells, const ImportMappingList& mapping,
                                                            bool removeTabs) {
    std::array<QString, kImportFieldCount> values;
    for (const ImportFieldMapping& m : mapping) {
        QString& value = values[m.field - 1];
        value += cells.value(m.column) + QLatin1Char(' ');
        if (removeTabs) value.remove(QLatin1Char('\t'));
    }
    return values;
}

QString ImportRecipientLine(const QStringList& cells, const ImportMappingList& mapping) {
    std::array<QString, kImportFieldCount> values = BuildImportRowValues(cells, mapping, true);
    for (QString& value : values) {
        if (!value.isEmpty()) value.chop(1);
    }
    QString line = values[0];
    for (int i = 1; i < kImportFieldCount; ++i) line += QLatin1Char('\t') + values[i];
    return vb::Trim(line);
}

namespace {

// The bytes of the first n characters of a UTF-8 text (characters as UTF-16 counts them: one
// beyond the Basic Multilingual Plane counts two and is kept whole or not at all).
qsizetype Utf8PrefixOfChars(QByteArrayView text, qsizetype n) {
    qsizetype bytes = 0;
    while (bytes < text.size()) {
        const auto lead = static_cast<unsigned char>(text[bytes]);
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const qsizetype chars = length == 4 ? 2 : 1;
        if (chars > n) break;
        n -= chars;
        bytes = std::min(bytes + length, text.size());
    }
    return bytes;
}

}  // namespace

ImportPhonebookValues::ImportPhonebookValues(const Cells& cells, const ImportMappingList& mapping) {
    std::array<int, kImportFieldCount> columnsOfField{};
    for (const ImportFieldMapping& m : mapping) ++columnsOfField[m.field - 1];
    for (const ImportFieldMapping& m : mapping) {
        const int i = m.field - 1;
        if (columnsOfField[i] == 1) {
            // A field of one column is its cell: the blank after it would go with the trim below.
            values[i] = cells(m.column);
        } else {
            joined_[i].append(cells(m.column)).append(' ');
            values[i] = joined_[i];
        }
    }
    for (int i = 0; i < kImportFieldCount; ++i) {
        // Blanks off both ends, then the first characters the field holds.
        QByteArrayView value = values[i];
        while (!value.isEmpty() && value.back() == ' ') value.chop(1);
        while (!value.isEmpty() && value.front() == ' ') value = value.sliced(1);
        values[i] = value.first(Utf8PrefixOfChars(value, kPhonebookImportWidths[i]));
    }
}

}  // namespace client
