// Text import of a 1,000,000-line file of 5 fields into the phone book, through the import
// window as the user runs it (load the file into the grid, map the columns, store every row),
// next to a plain loop measured in the same run on the same file: read the file, split it at
// line ends and separators, insert the fields with one prepared SQLite statement into a
// database of the same schema, with the phone book's indexes set aside as the import sets them
// aside for a large file (dropped before the rows, made again from the file's own CREATE INDEX
// texts after them, inside the time measured). Names and numbers come in no order, as a real
// address list has them, so that every index insert lands anywhere in its index.
//  - speed: end to end at least 0.5 times as fast as the plain loop;
//  - memory: the process's peak resident size during the import below 4 times the file's size;
//  - the phone book's index on sName (the order of the phone book): the import with it dropped
//    beforehand; it adds at most 25%. Printed beside: the same for the index on sNumber.
// Each is run in turn, each time on a fresh database; the best run of each counts.
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchReport.h"
#include "DatabaseInstaller.h"
#include "foundation/ClientState.h"
#include "import/frmImport.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FlexGrid.h"
#include "ui/ScriptedPromptService.h"

namespace {

constexpr int kLines = 1'000'000;

// "Ni;0049170j;Fi;Si;Gi" with i and j the line number scattered over the lines (two different
// permutations), CR LF after each line: 44 MB.
QString WriteFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the import file");
    QByteArray chunk;
    constexpr long long kPrime = 1000003;  // above kLines: i -> i * a mod kPrime is one-to-one
    for (int i = 1; i <= kLines; ++i) {
        const QByteArray n = QByteArray::number((i * 7919LL) % kPrime);
        const QByteArray number = QByteArray::number((i * 104729LL) % kPrime);
        chunk += "N" + n + ";0049170" + number + ";F" + n + ";S" + n + ";G" + n + "\r\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return path;
}

long StatusKilobytes(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').front().toLong();
    }
    return 0;
}

// Starts the peak resident size afresh from the current size.
void ResetPeakResidentSize() {
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "sqlite error";
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

// The plain loop: the whole file read, split at CR/LF and ";", five fields bound as UTF-8 and
// inserted by one prepared statement in one transaction, on a database of the same schema and
// the same journal settings as the program's; the phone book's indexes are dropped before and made
// again after, from the texts the file holds for them.
double RawLoopMilliseconds(const QString& file, const QString& database) {
    QElapsedTimer clock;
    clock.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=NORMAL");
    std::vector<std::pair<std::string, std::string>> indexes;  // name, CREATE INDEX text
    {
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Phonebook' "
                           "AND sql IS NOT NULL",
                           -1, &list, nullptr);
        while (sqlite3_step(list) == SQLITE_ROW)
            indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(list, 1)));
        sqlite3_finalize(list);
    }
    if (indexes.empty()) throw std::runtime_error("the phone book has no index to set aside");
    for (const auto& [name, sql] : indexes) Exec(db, ("DROP INDEX " + name).c_str());
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Phonebook (sName, sNumber, Variable1, Variable2, Variable3) VALUES (?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    Exec(db, "BEGIN");
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    long rows = 0;
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
        if (lineEnd > p) {
            const char* field = p;
            for (int k = 1; k <= 5; ++k) {
                const char* fieldEnd = field;
                while (fieldEnd < lineEnd && *fieldEnd != ';') ++fieldEnd;
                sqlite3_bind_text(insert, k, field, static_cast<int>(fieldEnd - field), SQLITE_STATIC);
                field = fieldEnd < lineEnd ? fieldEnd + 1 : lineEnd;
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
            ++rows;
        }
        p = lineEnd + 1;
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(insert);
    for (const auto& [name, sql] : indexes) Exec(db, sql.c_str());
    sqlite3_close(db);
    if (rows != kLines) throw std::runtime_error("the plain loop stored a wrong number of rows");
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// A fresh program folder with an empty database, and the main window on it.
// (Without one index: dropped once the window has opened the file.)
struct Program {
    QTemporaryDir home;
    client::ClientState state;
    std::unique_ptr<client::frmSMSVantor> window;
    explicit Program(const char* withoutIndex) {
        ::setenv("SMSVANTOR_HOME", qPrintable(home.path()), 1);
        ::setenv("TELVIO112_HOME", qPrintable(home.path() + "/component"), 1);
        ::setenv("XDG_CONFIG_HOME", qPrintable(home.path() + "/config"), 1);
        install::CreateDatabaseFile(home.path() + "/SMSVantor.db");
        window = client::LoadMainWindow(state, QString());
        if (!window) throw std::runtime_error("the main window did not load");
        if (withoutIndex) state.CurrentDatabase.Execute(QStringLiteral("DROP INDEX ") + withoutIndex);
    }
};

struct ImportRun {
    double loadMs = 0;
    double totalMs = 0;
    double peakMB = 0;
    double nameIndexMs = 0;  // making the index on sName once more over the imported rows
};

// End to end, as the user runs it: load with ";" as separator, map the five columns, select
// every row, store into the phone book (the confirmation answered with OK).
ImportRun RunImport(const QString& path, ui::ScriptedPromptService& prompts, const char* withoutIndex = nullptr) {
    Program program(withoutIndex);
    auto dialog = std::make_unique<client::frmImport>(program.state, *program.window);
    dialog->show();
    QApplication::processEvents();
    ResetPeakResidentSize();
    ImportRun run;
    QElapsedTimer clock;
    clock.start();
    dialog->cboSeparator->setEditText(";");
    dialog->LoadTextFileIntoImportGrid(path);
    for (int col = 0; col < 5; ++col) dialog->cboDatabaseField[col]->setCurrentIndex(col + 1);
    run.loadMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    dialog->grdImport->SetRow(0);
    dialog->grdImport->SetRowSel(dialog->grdImport->Rows() - 1);
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    dialog->SaveRecords(2);
    QApplication::processEvents();
    run.totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    run.peakMB = static_cast<double>(StatusKilobytes("VmHWM:")) / 1024.0;
    const long stored = program.state.CurrentDatabase.Scalar("SELECT count(*) FROM Phonebook").toLongLong();
    if (stored != kLines) throw std::runtime_error("the import stored a wrong number of rows");
    if (!withoutIndex) {
        // What the import's last step costs for that index (it is made after the rows).
        clock.restart();
        program.state.CurrentDatabase.Execute(QStringLiteral("REINDEX Phonebook_sName"));
        run.nameIndexMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    const QString path = WriteFile(work.path() + "/phonebook.txt");
    const double fileMB = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);

    QApplication app(argc, argv);
    ui::ScriptedPromptService prompts([](const QString& message) {
        std::cerr << "unexpected prompt: " << message.toStdString() << "\n";
        std::exit(1);
    });
    // The runs go in turn, each on a fresh database; the best run of each counts (the machine's
    // other load only ever slows a run down).
    constexpr int kRuns = 4;
    ImportRun best, noName, noNumber;
    double peakMB = 0;
    double rawMs = 0;
    for (int i = 0; i < kRuns; ++i) {
        const QString rawDatabase = work.path() + QStringLiteral("/raw%1.db").arg(i);
        install::CreateDatabaseFile(rawDatabase);
        // Each starts with nothing left to write back from the one before.
        ::sync();
        const double raw = RawLoopMilliseconds(path, rawDatabase);
        QFile::remove(rawDatabase);
        ::sync();
        const ImportRun run = RunImport(path, prompts);
        std::printf(
            "run %d: import end to end %.0f ms (load and map %.0f ms, store %.0f ms), peak %.0f MB; "
            "plain loop %.0f ms\n",
            i + 1, run.totalMs, run.loadMs, run.totalMs - run.loadMs, run.peakMB, raw);
        if (i == 0 || run.totalMs < best.totalMs) best = run;
        if (i == 0 || raw < rawMs) rawMs = raw;
        peakMB = std::max(peakMB, run.peakMB);
        ::sync();
        const ImportRun withoutName = RunImport(path, prompts, "Phonebook_sName");
        ::sync();
        const ImportRun withoutNumber = RunImport(path, prompts, "Phonebook_sNumber");
        std::printf("run %d: without the index on sName %.0f ms, without the one on sNumber %.0f ms\n", i + 1,
                    withoutName.totalMs, withoutNumber.totalMs);
        if (i == 0 || withoutName.totalMs < noName.totalMs) noName = withoutName;
        if (i == 0 || withoutNumber.totalMs < noNumber.totalMs) noNumber = withoutNumber;
    }
    const double speed = rawMs / best.totalMs;
    const double nameAdds = best.totalMs / noName.totalMs - 1.0;
    const double numberAdds = best.totalMs / noNumber.totalMs - 1.0;
    std::printf("file %.1f MB, %d lines of 5 fields\n", fileMB, kLines);
    bench::ReportResult("text import 1,000,000 x 5 (numbers in no order) into the phone book: speed, end to end",
                        bench::Format("%.2fx the plain loop (%.0f ms)", speed, best.totalMs), ">= 0.5x",
                        bench::Format("plain read-split-insert loop, the same indexes set aside and made again "
                                      "%.0f ms",
                                      rawMs),
                        speed >= 0.5);
    bench::ReportResult("text import 1,000,000 x 5 into the phone book: peak resident size",
                        bench::Format("%.0f MB (%.1fx the file)", peakMB, peakMB / fileMB),
                        bench::Format("< %.0f MB (4x the file)", 4 * fileMB), bench::Format("file %.1f MB", fileMB),
                        peakMB < 4 * fileMB);
    bench::ReportResult(
        "text import 1,000,000 x 5: time added by the phone book's index on sName",
        bench::Format("%+.0f ms (%+.1f%%)", best.totalMs - noName.totalMs, nameAdds * 100), "<= 25%",
        bench::Format("import without it %.0f ms (its phone book sorted at the refresh then); the index made alone "
                      "%.0f ms; the index on sNumber adds %+.1f%%",
                      noName.totalMs, best.nameIndexMs, numberAdds * 100),
        nameAdds <= 0.25);
    return 0;
}
