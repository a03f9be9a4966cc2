#include "import/TextImportRecords.h"

#include "vb/Strings.h"

namespace client {
namespace {

// The first n characters, without splitting a surrogate pair at the cut.
QString LeftWhole(const QString& text, int n) {
    QString cut = vb::Left(text, n);
    if (cut.size() < text.size() && !cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    return cut;
}

}  // namespace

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

std::array<QString, kImportFieldCount> ImportPhonebookValues(const QStringList& cells,
                                                             const ImportMappingList& mapping) {
    std::array<QString, kImportFieldCount> values = BuildImportRowValues(cells, mapping, false);
    for (int i = 0; i < kImportFieldCount; ++i) values[i] = LeftWhole(vb::Trim(values[i]), kPhonebookImportWidths[i]);
    return values;
}

}  // namespace client
