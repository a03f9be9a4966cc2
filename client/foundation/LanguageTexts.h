#pragma once
// The numbered user interface texts. One table holds every language: English texts have the
// numbers 1 to 4999, German N + 5000, Spanish N + 10000. The program's table is read from the
// resources ":/texts/en.txt", ":/texts/de.txt" and ":/texts/es.txt" when first needed.
//
// Table text form: UTF-8, one text per line "<number><TAB><text>"; in the text "\\", "\t", "\n"
// and "\r" stand for a backslash, TAB, LF and CR; lines beginning with "#" and empty lines are
// skipped, and so is a line whose number is not a whole number from 1 to 32767.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace client {

class LanguageTextTable {
public:
    static constexpr int kHighestNumber = 32767;

    LanguageTextTable();

    // Adds the texts of a table text; a number given again replaces the earlier text. Returns
    // the number of texts read.
    int AddFromText(const QString& tableText);
    // Adds the texts of a UTF-8 file or resource; false when it cannot be read.
    bool AddFromFile(const QString& path);

    // The text of that number; the empty text for a number without text or outside 1..32767.
    QString Text(int number) const;
    bool Contains(int number) const;
    int Count() const { return count_; }

private:
    std::vector<QString> texts_;
    std::vector<bool> present_;
    int count_ = 0;
};

// Turns the escapes of a table line into the characters they stand for.
QString DecodeTableEscapes(const QString& escaped);

// The program's table (loaded from the resources on first use).
const LanguageTextTable& ProgramTextTable();
// Replaces the program's table (tests give a table of their own).
void InstallProgramTextTable(LanguageTextTable table);
// Reads the program's table from the resources again.
void ReloadProgramTextTable();

// Text N in the language (1 English, 2 German, 3 Spanish); the empty text for any other
// language, when N plus the language's offset is not a number from 1 to 32767, or when the table
// has no such text.
QString GetLanguageText(int language, int n);

// The mark in a text that a value replaces.
inline const QString kTextMark = QStringLiteral("<\?\?\?>");

// The text with its "<???>" marks replaced by the values, one after the other (a value that holds
// the mark itself is not searched again); marks left over stay, values left over are dropped.
QString FillTextMarks(QString text, const QStringList& values);

}  // namespace client
