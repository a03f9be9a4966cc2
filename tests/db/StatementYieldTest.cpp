// A long statement gives way to the caller's function while it runs, and the connection refuses
// to be used meanwhile; other connections on the file are not held up.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "DbFixtures.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/StatementYield.h"

namespace {

// A statement of some hundred milliseconds over the rows of a real file.
const char* kLongCount =
    "select count(*) from Phonebook a, Phonebook b where a.sName like '*7*' or b.sNumber like '*3*'";

}  // namespace

TEST(StatementYield, ALongStatementLetsTheFunctionRunAndTheConnectionWaits) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    cur.Execute(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1500) "
        "INSERT INTO Phonebook (sName, sNumber) SELECT 'Name ' || x, '0049' || x FROM n");
    db::Database second = db::Database::OpenReadOnly(tmp.Path());
    const qlonglong expected = second.Scalar(kLongCount).toLongLong();

    int calls = 0, refused = 0;
    qlonglong secondCount = -1;
    {
        // On the heap, so that a call after it has gone would use freed memory (and fail).
        auto yield = std::make_unique<db::StatementYield>(
            cur,
            [&] {
                ++calls;
                EXPECT_TRUE(db::StatementYield::Yielding(cur.Handle()));
                EXPECT_FALSE(db::StatementYield::Yielding(second.Handle()));
                try {
                    cur.Scalar("select count(*) from Phonebook");
                } catch (const db::DbError& e) {
                    if (e.Number() == db::err::EngineError) ++refused;
                }
                // Another connection is free, and a second yield of the same one does nothing.
                if (calls == 1) {
                    secondCount = second.Scalar("select count(*) from Phonebook").toLongLong();
                    const db::StatementYield inner(
                        cur, [&] { ADD_FAILURE() << "a nested yield ran"; }, std::chrono::milliseconds(0));
                }
            },
            std::chrono::milliseconds(0));  // at every call of SQLite, however fast the machine
        EXPECT_EQ(cur.Scalar(kLongCount).toLongLong(), expected);
        EXPECT_FALSE(db::StatementYield::Yielding(cur.Handle()));
        yield.reset();
    }
    EXPECT_GT(calls, 5);
    EXPECT_EQ(refused, calls);
    EXPECT_EQ(secondCount, 1500);
    // Gone with its scope: the same statement runs without calls, and the connection is usable.
    calls = 0;
    EXPECT_EQ(cur.Scalar(kLongCount).toLongLong(), expected);
    EXPECT_EQ(calls, 0);
}
