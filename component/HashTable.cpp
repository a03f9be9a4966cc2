/*
 * Keeps keyed values in one vector of slots whose links are indexes instead of pointers, so the
 * vector can move when it grows. Every slot but the null one sits either in its bucket's chain or
 * in the free list; both run through the same next field and end at 0. A call normalizes the key,
 * hashes it to a bucket and walks that chain. Adding takes the head of the free list, and removing
 * puts the slot back there.
 */
#include "HashTable.h"

#include <algorithm>

#include "vb/Cp1252.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

constexpr int kKeyError = 1001;
constexpr int kDuplicateKey = 457;

[[noreturn]] void InvalidKey() {
    throw vb::VbError(kKeyError, QStringLiteral("Invalid key"));
}

// The character's code in the single-byte code page ("?" for a character it cannot hold).
int CharCode(QChar ch) {
    // Characters outside the code page all hash alike, which only puts their keys in a shared
    // bucket; Find still compares the full text.
    const int code = vb::UnicodeToCp1252(ch.unicode());
    return code < 0 ? '?' : code;
}

}  // namespace

HashTable::HashTable() {
    SetSize(hashSize_, listSize_, chunkSize_);
}

void HashTable::SetIgnoreCase(bool value) {
    // Held keys were normalized under the current setting. Turning it on with "abc" stored would
    // make every lookup search for "ABC" and miss it.
    if (count_ > 0) throw vb::VbError(kKeyError, QStringLiteral("The Hash Table isn't empty"));
    ignoreCase_ = value;
}

void HashTable::SetSize(int hashSize, int listSize, int chunkSize) {
    // Checked before any member changes, so a failed call leaves the table as it was.
    if (hashSize < 1) vb::Raise(vb::err::InvalidProcedureCall);
    if (listSize < 1) listSize = listSize_;
    if (chunkSize < 1) chunkSize = chunkSize_;
    hashSize_ = hashSize;
    listSize_ = listSize;
    chunkSize_ = chunkSize;
    count_ = 0;
    buckets_.assign(static_cast<size_t>(hashSize_), 0);
    slots_.clear();
    slots_.resize(1);  // slot 0 is the null link
    // Must be cleared before GrowPool, which links its last new slot to the old free head.
    freeHead_ = 0;
    GrowPool(listSize_);
}

// Needs added >= 1, which SetSize ensures for both sizes. With only slot 0 present and added = 4,
// slots 1 to 4 link as 1, 2, 3, 4, 0 and freeHead_ becomes 1. The resize can move the slots, so
// references taken before it become invalid.
void HashTable::GrowPool(int added) {
    const int first = static_cast<int>(slots_.size());
    slots_.resize(slots_.size() + static_cast<size_t>(added));
    const int last = first + added - 1;
    for (int i = first; i < last; ++i) slots_[static_cast<size_t>(i)].next = i + 1;
    slots_[static_cast<size_t>(last)].next = freeHead_;
    freeHead_ = first;
}

QString HashTable::NormalizedKey(const QString& key) const {
    // Lookups pass through here too, so Exists and Item also raise on an empty key.
    if (key.isEmpty()) InvalidKey();
    if (!ignoreCase_) return key;
    // Character by character, so the key keeps its length (no "SS" for a sharp s).
    QString upper = key;
    for (QChar& ch : upper) ch = ch.toUpper();
    return upper;
}

int HashTable::Bucket(const QString& key) const {
    // Groups of three character codes, each read as a big-endian number, combined by XOR.
    uint32_t hash = 0;
    // "ABCD" gives the groups 0x414243 and 0x44; their XOR is 0x414207, which modulo 1024 is
    // bucket 519.
    for (qsizetype i = 0; i < key.size(); i += 3) {
        uint32_t group = 0;
        for (qsizetype j = i; j < std::min(i + 3, key.size()); ++j) group = group * 256 + CharCode(key[j]);
        hash ^= group;
    }
    return static_cast<int>(hash % static_cast<uint32_t>(hashSize_));
}

int HashTable::Find(const QString& key, int* bucket) const {
    const int b = Bucket(key);
    // Set even when the key is missing, so the caller can pass it to AddSlot without hashing
    // again.
    if (bucket != nullptr) *bucket = b;
    for (int slot = buckets_[static_cast<size_t>(b)]; slot != 0; slot = slots_[static_cast<size_t>(slot)].next) {
        if (slots_[static_cast<size_t>(slot)].key == key) return slot;
    }
    return 0;
}

int HashTable::AddSlot(const QString& key, int bucket) {
    // Growing comes before the reference and link pointers below are taken, since it may
    // reallocate slots_.
    if (freeHead_ == 0) GrowPool(chunkSize_);
    const int slot = freeHead_;
    Slot& s = slots_[static_cast<size_t>(slot)];
    freeHead_ = s.next;
    s.key = key;
    s.value = QVariant();
    // The link still points into the free list; left so, the bucket's chain would run on into free
    // slots.
    s.next = 0;
    // Append at the end of the bucket's chain.
    int* link = &buckets_[static_cast<size_t>(bucket)];
    while (*link != 0) link = &slots_[static_cast<size_t>(*link)].next;
    *link = slot;
    ++count_;
    return slot;
}

bool HashTable::Exists(const QString& key) const {
    return Find(NormalizedKey(key), nullptr) != 0;
}

void HashTable::Add(const QString& key, const Value& value) {
    const QString k = NormalizedKey(key);
    int bucket = 0;
    if (Find(k, &bucket) != 0) {
        throw vb::VbError(kDuplicateKey,
                          QStringLiteral("This key is already associated with an element of this collection"));
    }
    const int slot = AddSlot(k, bucket);
    slots_[static_cast<size_t>(slot)].value = value;
}

QString HashTable::GetKey(int index) const {
    if (index < 0 || index >= PoolSize()) vb::Raise(vb::err::SubscriptOutOfRange);
    // Gives the normalized key, so upper case when case is ignored, and an empty string for a slot
    // not used yet.
    return slots_[static_cast<size_t>(index) + 1].key;
}

HashTable::Value HashTable::Item(const QString& key) const {
    const int slot = Find(NormalizedKey(key), nullptr);
    // A stored empty QVariant looks the same as a missing key; Exists tells them apart.
    if (slot == 0) return QVariant();
    return slots_[static_cast<size_t>(slot)].value;
}

void HashTable::SetItem(const QString& key, const QVariant& value) {
    const QString k = NormalizedKey(key);
    int bucket = 0;
    int slot = Find(k, &bucket);
    if (slot == 0) slot = AddSlot(k, bucket);
    slots_[static_cast<size_t>(slot)].value = value;
}

void HashTable::SetItemObject(const QString& key, const ObjectRef& object) {
    const QString k = NormalizedKey(key);
    int bucket = 0;
    int slot = Find(k, &bucket);
    if (slot == 0) slot = AddSlot(k, bucket);
    slots_[static_cast<size_t>(slot)].value = object;
}

void HashTable::Remove(const QString& key) {
    const QString k = NormalizedKey(key);
    const int b = Bucket(k);
    // Points at the link that leads to the slot, so the bucket head and a link inside the chain
    // are handled alike.
    int* link = &buckets_[static_cast<size_t>(b)];
    while (*link != 0 && slots_[static_cast<size_t>(*link)].key != k) link = &slots_[static_cast<size_t>(*link)].next;
    if (*link == 0) vb::Raise(vb::err::InvalidProcedureCall);
    // Copied out because *link is overwritten when the slot is unchained.
    const int slot = *link;
    Slot& s = slots_[static_cast<size_t>(slot)];
    *link = s.next;
    // The slot keeps its key and value until it is reused.
    s.next = freeHead_;
    // The slot freed last is the first one AddSlot reuses.
    freeHead_ = slot;
    --count_;
}

void HashTable::RemoveAll() {
    // Also drops slots added by growth: the pool returns to listSize_ slots, and removed keys no
    // longer show through GetKey.
    SetSize(hashSize_, listSize_, chunkSize_);
}

QStringList HashTable::Keys() const {
    QStringList keys;
    keys.reserve(count_);
    for (int head : buckets_) {
        for (int slot = head; slot != 0; slot = slots_[static_cast<size_t>(slot)].next)
            keys << slots_[static_cast<size_t>(slot)].key;
    }
    return keys;
}

std::vector<HashTable::Value> HashTable::Values() const {
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(count_));
    for (int head : buckets_) {
        for (int slot = head; slot != 0; slot = slots_[static_cast<size_t>(slot)].next)
            values.push_back(slots_[static_cast<size_t>(slot)].value);
    }
    return values;
}

}  // namespace telvio112
