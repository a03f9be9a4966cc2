#include "mainwindow/SavedCopyRecord.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QUrl>
#include <limits>
#include <utility>
#include <vector>

#include "os/DataProtection.h"
#include "os/FileSystem.h"
#include "os/WholeFile.h"

#include <sys/stat.h>

namespace client {
namespace {

// A line: the database, the copy, where the database went, the identity of a renamed file.
constexpr qint64 kRecordFields = 4;
constexpr size_t kRecordLines = kSavedCopyRecordLines;
constexpr qint64 kRecordBytes = kSavedCopyRecordBytes;
// A database file may be as large as SQLite makes one.
constexpr qint64 kAnyDatabaseSize = std::numeric_limits<qint64>::max();

// The name as the program has it open: its folder without links, and the file's own name.
QString FileName(const QString& path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

bool IsRegularFile(const QString& path) {
    // By the name alone: SQLite opens it later (a descriptor closed here would drop its locks).
    return os::CheckRegularFileByName(path, kAnyDatabaseSize) == os::FileReadFailure::None;
}

// The device and inode of the file the path leads to now, as "<device>:<inode>"; empty when it
// leads to no regular file.
QString IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return QString::number(static_cast<qulonglong>(st.st_dev)) + QLatin1Char(':') +
           QString::number(static_cast<qulonglong>(st.st_ino));
}

struct Entry {
    QString database;
    SavedCopy saved;
    // A renamed file (no copy): the identity it had at its new place.
    QString identity;
};
using Entries = std::vector<Entry>;

// One line a copy: the database, the copy (empty for a file renamed whole), where the database
// went (empty for a deletion) and, for a renamed file, its identity there; the names
// percent-encoded (a name may hold any character but "/" and NUL).
Entries ParseRecord(const QByteArray& bytes) {
    Entries entries;
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 2 || fields.size() > kRecordFields) continue;
        entries.push_back({QUrl::fromPercentEncoding(fields[0]),
                           {QUrl::fromPercentEncoding(fields[1]),
                            fields.size() >= 3 ? QUrl::fromPercentEncoding(fields[2]) : QString()},
                           fields.size() == 4 ? QString::fromLatin1(fields[3]) : QString()});
    }
    return entries;
}

Entries ReadRecord() {
    const os::FileRead read = os::ReadRegularFile(SavedCopyRecordFile(), kRecordBytes);
    return read.Ok() ? ParseRecord(read.bytes) : Entries();
}

void WriteRecord(const Entries& entries) {
    QByteArray bytes;
    const size_t first = entries.size() > kRecordLines ? entries.size() - kRecordLines : 0;
    for (size_t i = first; i < entries.size(); ++i) {
        bytes += QUrl::toPercentEncoding(entries[i].database) + '\t' + QUrl::toPercentEncoding(entries[i].saved.copy) +
                 '\t' + QUrl::toPercentEncoding(entries[i].saved.movedTo);
        // A copy's line keeps the three fields an earlier build reads.
        if (!entries[i].identity.isEmpty()) bytes += '\t' + entries[i].identity.toLatin1();
        bytes += '\n';
    }
    if (!QDir().mkpath(os::KeyFileDataProtection::DefaultKeyFolder())) return;
    os::WriteFileWhole(SavedCopyRecordFile(), bytes);
}

// The newest "<base>.saved-<date>-<time>[-n].<suffix>" beside the name (the names sort by time).
std::optional<QString> NewestCopyBeside(const QString& database) {
    const QFileInfo info(database);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QStringList names = info.dir().entryList({info.completeBaseName() + QStringLiteral(".saved-*") + suffix},
                                             QDir::Files | QDir::Hidden, QDir::Name);
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        const QString path = info.dir().filePath(*name);
        if (IsRegularFile(path)) return path;
    }
    return std::nullopt;
}

}  // namespace

QString SavedCopyRecordFile() {
    return QDir(os::KeyFileDataProtection::DefaultKeyFolder()).filePath(QStringLiteral("saved-copies"));
}

std::vector<SavedCopyRecordLine> ReadSavedCopyRecord(os::FileReadFailure* failure) {
    const os::FileRead read = os::ReadRegularFile(SavedCopyRecordFile(), kRecordBytes);
    if (failure) *failure = read.failure;
    std::vector<SavedCopyRecordLine> lines;
    for (const Entry& entry : ParseRecord(read.bytes)) lines.push_back({entry.database, entry.saved});
    return lines;
}

void RememberSavedCopy(const QString& database, const QString& copy, const QString& movedTo) {
    Entries entries = ReadRecord();
    const QString name = FileName(database);
    std::erase_if(entries, [&](const Entry& entry) { return entry.database == name; });
    entries.push_back({name, {copy, movedTo}, {}});
    WriteRecord(entries);
}

void RememberRename(const QString& database, const QString& movedTo) {
    const QString identity = IdentityOf(movedTo);
    if (identity.isEmpty()) return;  // gone again already: a later change tells of it
    Entries entries = ReadRecord();
    const QString from = FileName(database);
    const QString to = FileName(movedTo);
    for (Entry& entry : entries) {
        // Renamed again: the names it had before lead here now.
        if (entry.saved.movedTo != from) continue;
        entry.saved.movedTo = to;
        if (entry.saved.copy.isEmpty()) entry.identity = identity;
    }
    // A name the file has again is no longer one it left.
    std::erase_if(entries, [&](const Entry& entry) {
        return entry.database == from || (entry.saved.copy.isEmpty() && entry.database == to);
    });
    entries.push_back({from, {QString(), to}, identity});
    WriteRecord(entries);
}

std::optional<SavedCopy> SavedCopyFor(const QString& database) {
    const QString name = FileName(database);
    const QFileInfo info(name);
    const bool nothingThere = !info.exists() && !info.isSymLink();
    for (const Entry& entry : ReadRecord()) {
        if (entry.database != name) continue;
        if (!entry.saved.copy.isEmpty()) {
            if (IsRegularFile(entry.saved.copy)) return entry.saved;
            continue;
        }
        // A renamed file: told while its old name leads nowhere and its new one still leads to it.
        if (nothingThere && !entry.identity.isEmpty() && IdentityOf(entry.saved.movedTo) == entry.identity)
            return entry.saved;
    }
    if (!nothingThere) return std::nullopt;
    if (std::optional<QString> copy = NewestCopyBeside(name)) return SavedCopy{*copy, QString()};
    return std::nullopt;
}

void ForgetSavedCopy(const QString& database) {
    Entries entries = ReadRecord();
    const QString name = FileName(database);
    if (std::erase_if(entries, [&](const Entry& entry) { return entry.database == name; }) > 0) WriteRecord(entries);
}

}  // namespace client
