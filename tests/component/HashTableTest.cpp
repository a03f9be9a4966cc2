/*
 * Exercises a string-keyed hash table through its public calls, with a fresh table in each test so
 * that no state carries over. Entries sit in a pool of slots that can be read by index, while
 * bucket chains decide the order in which keys and values are listed. Misuse surfaces as a thrown
 * error with a number, which a small helper turns into a value to compare. Sizing and case folding
 * are set before keys go in, because resizing empties the table and folding is refused once it
 * holds entries.
 */
#include <gtest/gtest.h>

#include "HashTable.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

// Number 0 stands for "nothing was thrown", so a call that wrongly succeeds fails the comparison
// with 457 or 5. Exceptions of other types pass through and fail the test.
template <typename F>
vb::VbError ErrorOf(F&& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e;
    }
    return vb::VbError(0, QString());
}

// std::get throws std::bad_variant_access if the entry holds an object reference instead of a
// plain value.
QVariant Plain(const HashTable::Value& v) {
    return std::get<QVariant>(v);
}

TEST(HashTable, StartsWithItsDefaults) {
    HashTable table;
    EXPECT_EQ(table.Count(), 0);
    EXPECT_FALSE(table.IgnoreCase());
    EXPECT_EQ(table.HashSize(), 1024);
    EXPECT_EQ(table.ListSize(), 2048);
    EXPECT_EQ(table.ChunkSize(), 1024);
    EXPECT_EQ(table.PoolSize(), 2048);
    EXPECT_TRUE(table.Keys().isEmpty());
    EXPECT_TRUE(table.Values().empty());
}

TEST(HashTable, AddFindSetAndRemove) {
    HashTable table;
    table.Add("abc", QVariant(1));
    table.Add("ABC", QVariant(QStringLiteral("two")));
    EXPECT_TRUE(table.Exists("abc"));
    EXPECT_FALSE(table.Exists("Abc"));
    EXPECT_EQ(Plain(table.Item("ABC")), QVariant(QStringLiteral("two")));
    // Reading an absent key gives an invalid QVariant and raises nothing, unlike Remove, which
    // raises 5 for one.
    EXPECT_FALSE(Plain(table.Item("missing")).isValid());
    table.SetItem("abc", QVariant(5));
    // SetItem on an absent key adds it, hence the count of 3: "abc", "ABC" and "new".
    table.SetItem("new", QVariant(6));
    EXPECT_EQ(Plain(table.Item("abc")), QVariant(5));
    EXPECT_EQ(table.Count(), 3);
    table.Remove("abc");
    EXPECT_FALSE(table.Exists("abc"));
    EXPECT_EQ(table.Count(), 2);
    // The removed key stays in its slot until the slot is reused.
    EXPECT_EQ(table.GetKey(0), "abc");
    // "abc", "ABC" and "new" took slots 0, 1 and 2. The freed slot 0 is handed out again before
    // the untouched slot 3.
    table.Add("reuse", QVariant(7));
    EXPECT_EQ(table.GetKey(0), "reuse");
}

TEST(HashTable, ObjectValuesAreReferences) {
    HashTable table;
    auto object = std::make_shared<int>(41);
    table.SetItemObject("obj", object);
    *object = 42;
    const auto stored = std::get<HashTable::ObjectRef>(table.Item("obj"));
    EXPECT_EQ(stored.get(), object.get());
    EXPECT_EQ(*std::static_pointer_cast<int>(stored), 42);
}

TEST(HashTable, IgnoreCaseStoresUpperCaseKeys) {
    HashTable table;
    table.SetIgnoreCase(true);
    table.Add("abc", QVariant(1));
    table.Add(QString::fromUtf8("straße"), QVariant(2));
    EXPECT_TRUE(table.Exists("ABC"));
    EXPECT_EQ(table.Keys().size(), 2);
    EXPECT_TRUE(table.Keys().contains("ABC"));
    EXPECT_TRUE(table.Exists(QString::fromUtf8("STRAßE")));
    // "Abc" folds to "ABC", which is already stored, so it counts as a duplicate.
    EXPECT_EQ(ErrorOf([&] { table.Add("Abc", QVariant(3)); }).Number(), 457);
}

TEST(HashTable, MisuseRaisesNumberedErrors) {
    HashTable table;
    table.Add("k", QVariant(1));
    const vb::VbError duplicate = ErrorOf([&] { table.Add("k", QVariant(2)); });
    EXPECT_EQ(duplicate.Number(), 457);
    EXPECT_FALSE(duplicate.Description().isEmpty());
    EXPECT_EQ(ErrorOf([&] { table.Remove("nope"); }).Number(), 5);
    const vb::VbError notEmpty = ErrorOf([&] { table.SetIgnoreCase(true); });
    EXPECT_EQ(notEmpty.Number(), 1001);
    EXPECT_EQ(notEmpty.Description(), "The Hash Table isn't empty");
    EXPECT_FALSE(table.IgnoreCase());
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { table.Exists(""); }, [&] { table.Add("", QVariant()); },
                                            [&] { table.Item(""); }, [&] { table.SetItem("", QVariant()); },
                                            [&] { table.SetItemObject("", nullptr); }, [&] { table.Remove(""); }}) {
        const vb::VbError e = ErrorOf(call);
        EXPECT_EQ(e.Number(), 1001);
        EXPECT_EQ(e.Description(), "Invalid key");
    }
    // GetKey takes a slot index, not a key. The default pool has slots 0 to 2047, so 2048 is the
    // first index outside it.
    EXPECT_EQ(ErrorOf([&] { table.GetKey(2048); }).Number(), 9);
    EXPECT_EQ(ErrorOf([&] { table.GetKey(-1); }).Number(), 9);
    EXPECT_EQ(ErrorOf([&] { table.SetSize(0, 1, 1); }).Number(), 5);
}

TEST(HashTable, PoolGrowsByChunks) {
    HashTable table;
    // Fills the initial pool exactly; the next Add has no free slot and must grow it by one chunk,
    // leaving the slots already filled as they were.
    for (int i = 0; i < 2048; ++i) table.Add(QString::number(i), QVariant(i));
    EXPECT_EQ(table.PoolSize(), 2048);
    table.Add("one more", QVariant());
    EXPECT_EQ(table.PoolSize(), 2048 + 1024);
    EXPECT_EQ(table.GetKey(2048), "one more");
    EXPECT_EQ(table.GetKey(5), "5");
    EXPECT_EQ(table.Count(), 2049);
    table.RemoveAll();
    EXPECT_EQ(table.Count(), 0);
    // RemoveAll also gives back the grown chunk: the pool returns to its initial size.
    EXPECT_EQ(table.PoolSize(), 2048);
    EXPECT_FALSE(table.Exists("5"));
}

TEST(HashTable, SetSizeKeepsPoolAndChunkBelowOne) {
    HashTable table;
    table.Add("x", QVariant());
    // Zero for the last two sizes keeps the current ones, whereas zero for the bucket count raises
    // 5. The resize also drops "x".
    table.SetSize(10, 0, 0);
    EXPECT_EQ(table.HashSize(), 10);
    EXPECT_EQ(table.ListSize(), 2048);
    EXPECT_EQ(table.ChunkSize(), 1024);
    EXPECT_EQ(table.Count(), 0);
    table.SetSize(4, 2, 3);
    for (int i = 0; i < 6; ++i) table.Add(QString::number(i), QVariant(i));
    // The pool starts at 2, grows to 5 on the third Add and to 8 on the sixth.
    EXPECT_EQ(table.PoolSize(), 2 + 3 + 3);
}

TEST(HashTable, KeysByBucketThenChainOrder) {
    HashTable table;
    table.SetSize(4, 8, 8);
    // Hash: XOR of big-endian groups of three character codes, modulo the bucket count.
    // "a" 97 -> bucket 1, "e" 101 -> 1, "b" 98 -> 2, "d" 100 -> 0, "abcd" 0x616263 ^ 0x64 -> 3.
    for (const char* key : {"a", "b", "d", "e", "abcd"}) table.Add(key, QVariant(QString::fromLatin1(key).toUpper()));
    // "a" and "e" share bucket 1 and appear in the order they were added; "d" moves to the front
    // because it falls in bucket 0.
    EXPECT_EQ(table.Keys(), QStringList({"d", "a", "e", "b", "abcd"}));
    const std::vector<HashTable::Value> values = table.Values();
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(Plain(values[0]), QVariant(QStringLiteral("D")));
    EXPECT_EQ(Plain(values[4]), QVariant(QStringLiteral("ABCD")));
}

TEST(HashTable, HashIsTheXorOfBigEndianGroupsOfThree) {
    // With more buckets than a group can reach, Keys shows the bucket of every key:
    // "abcabc" 0x616263 ^ 0x616263 = 0, "\x01" 1, "ab" 0x6162 = 24930,
    // "abcd" 0x616263 ^ 0x64 = 6382087 -> 382069, "abc" 6382179 -> 382161,
    // "cab" 0x636162 = 6512994 -> 512976, "dabc" 0x646162 ^ 0x63 = 6578433 -> 578415.
    HashTable table;
    table.SetSize(1000003, 16, 16);
    // No two of these keys share a bucket, so the order of adding them cannot influence the
    // listing.
    for (const char* key : {"dabc", "cab", "abc", "abcd", "ab", "\x01", "abcabc"}) table.Add(key, QVariant());
    EXPECT_EQ(table.Keys(), QStringList({"abcabc", "\x01", "ab", "abcd", "abc", "cab", "dabc"}));
}

}  // namespace
}  // namespace telvio112
