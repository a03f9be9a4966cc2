#pragma once
// The simulator's state file: the accounts with their balances, the number authorizations and the
// stored messages as one JSON document, so that a later run of the simulator answers inquiries
// about the messages of an earlier one. Byte texts are kept as Latin-1 strings (every byte one
// character), times as ISO 8601 UTC with milliseconds.
#include <QString>

#include "GatewayModel.h"

namespace gatewaysim {

// A state file keeps every stored message; far more than a test or a day of trying will store.
inline constexpr qint64 kStateFileReadLimit = 512LL * 1024 * 1024;

// Throws std::runtime_error naming the file when it cannot be read, is not a regular file, is
// larger than kStateFileReadLimit or is not a state file.
ModelState ReadStateFile(const QString& path);
// Writes the whole state to a temporary file and renames it into place, so that the file always
// holds a complete state. Throws std::runtime_error when it cannot be written.
void WriteStateFile(const QString& path, const ModelState& state);

}  // namespace gatewaysim
