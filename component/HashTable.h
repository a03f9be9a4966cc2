#pragma once
// A general table of values keyed by text, with chained buckets and a pool of reusable slots.
// Misuse raises numbered vb::VbError: 1001 "Invalid key" for an empty key, 1001 "The Hash Table
// isn't empty" for changing IgnoreCase while keys are held, 457 for adding a held key, 5 for
// removing a missing key, 9 for a slot index outside the pool.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <variant>
#include <vector>

namespace telvio112 {

class HashTable {
public:
    // A plain value (stored as a copy) or an object reference (stored as a reference).
    using ObjectRef = std::shared_ptr<void>;
    using Value = std::variant<QVariant, ObjectRef>;

    HashTable();

    bool IgnoreCase() const { return ignoreCase_; }
    void SetIgnoreCase(bool value);

    // Stores the sizes and empties the table. A listSize or chunkSize below 1 keeps the current
    // value; a hashSize below 1 raises error 5.
    void SetSize(int hashSize, int listSize, int chunkSize);

    bool Exists(const QString& key) const;
    void Add(const QString& key, const Value& value);
    // The key held in slot index + 1 (a removed key stays there until the slot is reused).
    QString GetKey(int index) const;
    // The value of the key, or an empty QVariant when it is missing.
    Value Item(const QString& key) const;
    // Item let (plain value) and Item set (object reference): add the key when missing.
    void SetItem(const QString& key, const QVariant& value);
    void SetItemObject(const QString& key, const ObjectRef& object);
    void Remove(const QString& key);
    void RemoveAll();
    int Count() const { return count_; }
    // All keys, bucket 0 first, within a bucket in chain order; Values in the same order. An empty
    // table gives empty lists.
    QStringList Keys() const;
    std::vector<Value> Values() const;

    int HashSize() const { return hashSize_; }
    int ListSize() const { return listSize_; }
    int ChunkSize() const { return chunkSize_; }
    // Number of slots in the pool (slot 0, the null link, not counted).
    int PoolSize() const { return static_cast<int>(slots_.size()) - 1; }

private:
    struct Slot {
        QString key;
        Value value;
        int next = 0;
    };

    QString NormalizedKey(const QString& key) const;
    int Bucket(const QString& normalizedKey) const;
    int Find(const QString& normalizedKey, int* bucket) const;
    int AddSlot(const QString& normalizedKey, int bucket);
    void GrowPool(int added);

    int hashSize_ = 1024;
    int listSize_ = 2048;
    int chunkSize_ = 1024;
    bool ignoreCase_ = false;
    int count_ = 0;
    int freeHead_ = 0;
    std::vector<int> buckets_;
    std::vector<Slot> slots_;
};

}  // namespace telvio112
