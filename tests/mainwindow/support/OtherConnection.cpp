/*
 * Failures to open the file or run SQL are recorded as test failures without throwing; the
 * destructor rolls back a lock still held before it closes the handle.
 */
#include "OtherConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace mwtest {

OtherConnection::OtherConnection(const QString& path) {
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Waits up to 5 seconds for a lock the program holds instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(handle_, 5000);
}

OtherConnection::~OtherConnection() {
    Release();
    sqlite3_close_v2(handle_);
}

void OtherConnection::Execute(const QString& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(handle_, sql.toUtf8().constData(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << (message ? message : "");
    sqlite3_free(message);
}

void OtherConnection::HoldWriteLock() {
    if (holding_) return;
    Execute(QStringLiteral("BEGIN EXCLUSIVE"));
    holding_ = true;
}

void OtherConnection::Release() {
    if (!holding_) return;
    holding_ = false;
    Execute(QStringLiteral("ROLLBACK"));
}

}  // namespace mwtest
