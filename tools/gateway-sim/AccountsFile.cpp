/*
 * Turns a text file into a list of accounts in file order. The file is read whole, within a size
 * limit, then cut into lines and fields. The first problem throws, so a caller gets the complete
 * list or none.
 */
#include "AccountsFile.h"

#include <stdexcept>

#include "os/FileSystem.h"

namespace gatewaysim {

std::vector<Account> ReadAccountsFile(const QString& path) {
    // A regular file only (a pipe would hold the start for good), of a size an accounts file has.
    const os::FileRead read = os::ReadRegularFile(path, kAccountsFileReadLimit);
    if (!read.Ok()) {
        throw std::runtime_error(
            "cannot read " + path.toStdString() + ": " +
            os::FileReadFailureDescription(read.failure, kAccountsFileReadLimit, read.error).toStdString());
    }
    std::vector<Account> accounts;
    int lineNumber = 0;
    for (const QByteArray& raw : read.bytes.split('\n')) {
        // Counted before any line is skipped, so that errors name the line an editor shows.
        ++lineNumber;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // Runs of blanks and TABs shrink to one blank, so no field is empty, and neither key nor
        // password can contain a blank.
        const QList<QByteArray> fields = line.simplified().split(' ');
        auto fail = [&](const std::string& why) {
            throw std::runtime_error(path.toStdString() + ":" + std::to_string(lineNumber) + ": " + why);
        };
        if (fields.size() < 2) fail("a line needs a user key and a password");
        Account account;
        account.userKey = fields[0];
        account.password = fields[1];
        for (qsizetype i = 2; i < fields.size(); ++i) {
            const QByteArray& f = fields[i];
            bool ok = false;
            const double balance = f.toDouble(&ok);
            // A number counts only as third field: "k p 5 barred" is accepted, "k p barred 5"
            // fails at the 5.
            if (ok && i == 2)
                account.balance = balance;
            else if (f == "barred")
                account.barred = true;
            else if (f == "restricted")
                account.restricted = true;
            else if (f == "originator-restrictions")
                account.originatorRestrictions = true;
            else
                fail("unknown field '" + f.toStdString() + "'");
        }
        accounts.push_back(account);
    }
    return accounts;
}

}  // namespace gatewaysim
