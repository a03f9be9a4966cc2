/*
 * Parses numbered text tables into one array indexed by text number and serves texts from a table
 * shared by the whole program. Resource files pass through AddFromFile, AddFromText and
 * DecodeTableEscapes into a new table, which is then published behind a mutex. GetLanguageText
 * turns a language and a number into an index and reads the table in force, loading it on first
 * need. FillTextMarks works on a text already fetched and does not touch the table.
 */
#include "foundation/LanguageTexts.h"

#include <QFile>
#include <QStringView>
#include <memory>
#include <mutex>

namespace client {
namespace {

// The mutex guards the pointer, not the texts: a published table is const, and a reader holding
// the shared_ptr keeps its table alive while another is installed.
struct ProgramTable {
    std::mutex mutex;
    std::shared_ptr<const LanguageTextTable> table;
};

ProgramTable& Program() {
    static ProgramTable program;
    return program;
}

// The result of AddFromFile is ignored here, so a file that cannot be opened only leaves its
// numbers without text.
LanguageTextTable LoadFromResources() {
    LanguageTextTable table;
    for (const char* name : {":/texts/en.txt", ":/texts/de.txt", ":/texts/es.txt"}) {
        table.AddFromFile(QString::fromLatin1(name));
    }
    return table;
}

// The number at the start of a line, or -1 when it is not a whole number of at most five digits.
int LineNumber(QStringView digits) {
    // Five digits give at most 99999, so the sum below cannot overflow an int; callers still have
    // to check the table's range.
    if (digits.isEmpty() || digits.size() > 5) return -1;
    int number = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        number = number * 10 + (c.unicode() - '0');
    }
    return number;
}

}  // namespace

// One slot more than the highest number, so that a text number is the index itself; slot 0 stays
// unused.
LanguageTextTable::LanguageTextTable() : texts_(kHighestNumber + 1), present_(kHighestNumber + 1, false) {}

// The result counts lines stored, so a number given twice counts twice here but once in count_.
int LanguageTextTable::AddFromText(const QString& tableText) {
    int read = 0;
    const QStringView all(tableText);
    qsizetype start = 0;
    // With "<=" a text ending in LF gets one last pass with an empty line, which is skipped;
    // without a final LF, start becomes size + 1 and the loop ends.
    while (start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = all.size();
        QStringView line = all.mid(start, end - start);
        start = end + 1;
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        // Only the first TAB separates; later ones belong to the text.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) continue;
        const int number = LineNumber(line.left(tab));
        // LineNumber can return -1, 0 or up to 99999, so this test must come before the vectors
        // are indexed.
        if (number < 1 || number > kHighestNumber) continue;
        if (!present_[number]) ++count_;
        present_[number] = true;
        // Decoding comes after the split into lines and fields, so an escaped LF or TAB cannot be
        // taken for a separator. A line with nothing after its TAB stores an empty text that
        // Contains still reports as present.
        texts_[number] = DecodeTableEscapes(line.mid(tab + 1).toString());
        ++read;
    }
    return read;
}

bool LanguageTextTable::AddFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    AddFromText(QString::fromUtf8(file.readAll()));
    return true;
}

QString LanguageTextTable::Text(int number) const {
    return Contains(number) ? texts_[number] : QString();
}

bool LanguageTextTable::Contains(int number) const {
    return number >= 1 && number <= kHighestNumber && present_[number];
}

QString DecodeTableEscapes(const QString& escaped) {
    if (!escaped.contains(QLatin1Char('\\'))) return escaped;
    QString out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped[i];
        // A backslash as the last character has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 >= escaped.size()) {
            out += c;
            continue;
        }
        const QChar next = escaped[i + 1];
        if (next == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
        } else if (next == QLatin1Char('t')) {
            out += QLatin1Char('\t');
        } else if (next == QLatin1Char('n')) {
            out += QLatin1Char('\n');
        } else if (next == QLatin1Char('r')) {
            out += QLatin1Char('\r');
        } else {
            // Not an escape: the backslash stands for itself.
            out += c;
            // Skips the extra step below, so the character after the backslash is handled by the
            // next pass: \x stays \x.
            continue;
        }
        ++i;
    }
    return out;
}

// The lock is held while loading, so threads that ask at the same time load the table once.
static std::shared_ptr<const LanguageTextTable> CurrentTable() {
    ProgramTable& program = Program();
    std::lock_guard lock(program.mutex);
    if (!program.table) program.table = std::make_shared<const LanguageTextTable>(LoadFromResources());
    return program.table;
}

const LanguageTextTable& ProgramTextTable() {
    return *CurrentTable();
}

void InstallProgramTextTable(LanguageTextTable table) {
    ProgramTable& program = Program();
    std::lock_guard lock(program.mutex);
    program.table = std::make_shared<const LanguageTextTable>(std::move(table));
}

void ReloadProgramTextTable() {
    // The argument is built before the lock is taken, so readers go on with the old table while
    // the files are read.
    InstallProgramTextTable(LoadFromResources());
}

QString GetLanguageText(int language, int n) {
    int offset = 0;
    switch (language) {
        case 1:
            offset = 0;
            break;
        case 2:
            offset = 5000;
            break;
        case 3:
            offset = 10000;
            break;
        default:
            return QString();
    }
    // German text 12 is number 5012, Spanish 10012. The range is tested on the long, before it is
    // narrowed to int.
    const long number = static_cast<long>(n) + offset;
    if (number < 1 || number > LanguageTextTable::kHighestNumber) return QString();
    return CurrentTable()->Text(static_cast<int>(number));
}

QString FillTextMarks(QString text, const QStringList& values) {
    const QString mark = QStringLiteral("<\?\?\?>");
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(mark, from);
        if (at < 0) break;
        text.replace(at, mark.size(), value);
        from = at + value.size();
    }
    return text;
}

}  // namespace client
