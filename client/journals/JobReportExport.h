#pragma once
// The job report: for each exported job a block with its number, remarks and job values,
// followed by a TAB-separated table of its messages from SendJournal. Texts are in the given
// language; the file is UTF-8 without byte-order mark, lines end in CR LF.
#include <QString>
#include <cstdint>

class QIODevice;

namespace client {

struct ClientState;
class SettingsStore;

// Writes the block of one job to the open device; the first job of a report starts with the
// line of text 551 and the creation time (now: the current local date-time as the runtime's
// date type; 0 takes the clock). Returns true when the whole block was written; false when the
// job cannot be read or anything fails (what was written stays). Then why, when given, gets the
// reason the job could not be read in the language (empty when the device refused the bytes: its
// own error says why).
bool ExportJobToFile(const ClientState& state, SettingsStore& settings, int16_t language, QIODevice& file,
                     int32_t jobId, bool firstJob, double now = 0, QString* why = nullptr);

}  // namespace client
