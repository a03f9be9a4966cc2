#pragma once
// The simulator's accounts file: one account per line, fields separated by blanks or TABs:
//   user-key password [balance] [barred] [restricted] [originator-restrictions]
// Empty lines and lines starting with "#" are skipped. The file is read as UTF-8.
#include <QString>
#include <vector>

#include "GatewayModel.h"

namespace gatewaysim {

// A line an account: room for far more accounts than any test or trial sets up.
inline constexpr qint64 kAccountsFileReadLimit = 16LL * 1024 * 1024;

// Throws std::runtime_error naming the file and line for a file that cannot be read, is not a
// regular file or is larger than kAccountsFileReadLimit, or for a bad line.
std::vector<Account> ReadAccountsFile(const QString& path);

}  // namespace gatewaysim
