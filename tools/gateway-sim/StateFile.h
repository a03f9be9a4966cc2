#pragma once
// The simulator's state file: the accounts with their balances, the number authorizations and the
// stored messages as one JSON document, so that a later run of the simulator answers inquiries
// about the messages of an earlier one. Byte texts are kept as Latin-1 strings (every byte one
// character), times as ISO 8601 UTC with milliseconds.
//
// Beside it, "<state file>.changes" holds the changes made since the state file was written, one
// JSON object per line, each numbered ("seq") and timed ("time"). The state file names the last
// change it holds ("sequence"); a change of that number or lower in the change file is already in
// it. A line that ends without its line feed was cut by a process that ended while writing it and
// is left out, and so is the rest of the file from the line that holds a NUL byte, which the
// simulator never writes (a hole that a power cut left in what was not yet synced); any other line
// that does not read makes the whole state unreadable.
//
// The state file is written with one message per line: such a file is read a line at a time,
// which is several times faster than one document of that size; any other layout of the same
// JSON (an earlier build's) reads too.
#include <QDateTime>
#include <QString>
#include <vector>

#include "GatewayModel.h"
#include "os/WholeFile.h"

namespace gatewaysim {

// The most the reader takes of a state file, and of its change file: about a million messages,
// far more than a test or days of trying the program store. (The change file stays smaller than
// its state file: it is folded into it as it grows.)
inline constexpr qint64 kStateFileReadLimit = 512LL * 1024 * 1024;

// The change file of a state file.
QString ChangesFileOf(const QString& stateFile);

// What the state file and its change file hold together.
struct StoredState {
    ModelState state;
    unsigned long long sequence = 0;  // the last change it holds
    QDateTime lastChangeTime;         // of the last change read from the change file (invalid: none)
    qint64 stateFileBytes = 0;
    bool stateFileByLines = false;  // written in the layout of this build (one message per line)
    bool changesFileExists = false;
    qint64 changesBytes = 0;       // of the change file's whole lines
    bool changesCutAtEnd = false;  // bytes after the last whole line (or from a hole on), left out
};

// Reads the state file and the changes its change file holds beyond it. Throws
// std::runtime_error naming the file when either cannot be read, is not a regular file, is
// larger than kStateFileReadLimit, or is not what it should be (not a state file, a damaged value,
// a damaged line of changes, a change missing between two).
StoredState ReadState(const QString& path);
// The state that ReadState gives.
ModelState ReadStateFile(const QString& path);

// The line of a change, with its line feed.
QByteArray ChangeLine(const StateChange& change);
// Writes the whole state as the state file holding changes up to sequence, whole or not at all.
os::WholeFileWriter::Result WriteStateFileWhole(const QString& path, const ModelState& state,
                                                unsigned long long sequence, qint64* bytes = nullptr);
// The same; throws std::runtime_error when it cannot be written.
void WriteStateFile(const QString& path, const ModelState& state, unsigned long long sequence = 0);

}  // namespace gatewaysim
