#include "Lzw.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vb/VbError.h"

namespace telvio112 {
namespace {

constexpr int kEndCode = 256;
constexpr int kFirstEntry = 257;
constexpr int kFirstWidth = 9;
constexpr qsizetype kMaxEntryLength = 52;  // the entry-length cap of 50 plus two

[[noreturn]] void DamagedData(const char* what) {
    throw vb::VbError(vb::err::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range (damaged LZW data: %1)").arg(QLatin1String(what)));
}

// 2^b - 1 brought into 255..65535, then rounded up to the next 2^k - 1.
int DictionaryLimit(int exponent) {
    if (exponent >= 32) vb::Raise(vb::err::Overflow);
    int64_t value = (int64_t{1} << exponent) - 1;
    value = std::clamp<int64_t>(value, 255, 65535);
    int k = 0;
    while ((int64_t{1} << k) < value) ++k;
    return static_cast<int>((int64_t{1} << k) - 1);
}

class Decoder {
public:
    Decoder(const QByteArray& input, qsizetype limit)
        : in_(reinterpret_cast<const uint8_t*>(input.constData())),
          size_(input.size()),
          totalBits_(input.size() * 8),
          outputLimit_(limit) {}

    QByteArray Run() {
        if (size_ < 2) DamagedData("no header");
        limit_ = DictionaryLimit(in_[1]);
        // The dictionary grows with its entries; a code past its end is an empty entry.
        dictionary_.assign(kFirstEntry, QByteArray());
        for (int i = 0; i < 256; ++i) dictionary_[static_cast<size_t>(i)] = QByteArray(1, static_cast<char>(i));
        pos_ = 16;

        QByteArray out;
        out.reserve(std::min<qsizetype>(outputLimit_, 501 + size_ * 3));
        auto append = [&](const QByteArray& text) {
            if (out.size() + text.size() > outputLimit_) DamagedData("decodes to more than the reply limit");
            out += text;
        };
        int previous = -1;
        for (;;) {
            NearEndCheck();
            if (pos_ >= totalBits_) DamagedData("no end code");
            const int c = ReadCode(pos_, width_);
            if (c == kEndCode) {
                if (previous < 0) DamagedData("end code before any data");
                return out;
            }
            if (c > limit_) DamagedData("code above the dictionary limit");
            if (previous < 0 && c > 255) DamagedData("first code is not a single byte");
            // The slot the next entry goes to (the first entry slot again when the codes are due to reset).
            const int nextSlot = next_ >= limit_ ? kFirstEntry : next_;
            if (c == nextSlot && previous >= 0) {
                // The code of the entry being defined right now: the previous entry followed by its
                // own first byte. Decided by the code, not by what the slot holds, since after a
                // reset the slot may still hold a text of the previous cycle.
                const QByteArray& before = Entry(previous);
                AddEntry(before + before.at(0));
                // The addition may not land there (an entry over the length cap, a reset at the
                // limit): then the code has no text and the data is damaged.
                if (lastAdded_ != c) DamagedData("code of an empty entry");
                append(Entry(c));
            } else {
                const QByteArray& entry = Entry(c);
                if (entry.isEmpty()) DamagedData("code of an empty entry");
                append(entry);
                if (previous >= 0) AddEntry(Entry(previous) + entry.at(0));
            }
            previous = c;
        }
    }

private:
    const QByteArray& Entry(int code) const {
        static const QByteArray kEmpty;
        return static_cast<size_t>(code) < dictionary_.size() ? dictionary_[static_cast<size_t>(code)] : kEmpty;
    }

    int ReadCode(qsizetype& pos, int width) const {
        int code = 0;
        for (int j = 0; j < width; ++j, ++pos) {
            const qsizetype byte = pos >> 3;
            const int bit = byte < size_ ? (in_[byte] >> (7 - (pos & 7))) & 1 : 0;
            code = (code << 1) | bit;
        }
        return code;
    }

    // Once, when at most 2 x width + 8 bits remain: peek at the next two codes; unless the second
    // is the end code (and starts within the input), the rest of the data is one bit narrower.
    void NearEndCheck() {
        if (nearEndChecked_) return;
        if ((pos_ + 2 * width_) / 8 < size_ - 1) return;
        nearEndChecked_ = true;
        nearEnd_ = true;
        qsizetype peek = pos_;
        ReadCode(peek, width_);
        bool secondIsEnd = false;
        // A code that starts within the input reads its missing bits as 0, as every read does.
        if (peek < totalBits_) secondIsEnd = ReadCode(peek, width_) == kEndCode;
        if (!secondIsEnd) --width_;
    }

    void AddEntry(const QByteArray& text) {
        lastAdded_ = -1;
        if (text.size() > kMaxEntryLength) return;
        if (next_ >= limit_) {
            // Reset: only the next code and the width go back; the old entries stay until
            // overwritten.
            next_ = kFirstEntry;
            width_ = kFirstWidth;
            if (next_ > limit_) DamagedData("no room for dictionary entries");
        }
        if (next_ >= (1 << width_) - 1 && !nearEnd_) ++width_;
        if (static_cast<size_t>(next_) >= dictionary_.size()) dictionary_.resize(static_cast<size_t>(next_) + 1);
        dictionary_[static_cast<size_t>(next_)] = text;
        lastAdded_ = next_;
        ++next_;
    }

    const uint8_t* in_;
    qsizetype size_;
    qsizetype totalBits_;
    qsizetype outputLimit_;
    qsizetype pos_ = 0;
    int limit_ = 0;
    int next_ = kFirstEntry;
    int width_ = kFirstWidth;
    int lastAdded_ = -1;
    bool nearEnd_ = false;
    bool nearEndChecked_ = false;
    std::vector<QByteArray> dictionary_;
};

}  // namespace

void LzwDecompress(QByteArray& data, qsizetype limit) {
    QByteArray out = Decoder(data, limit).Run();
    data = std::move(out);
}

}  // namespace telvio112
