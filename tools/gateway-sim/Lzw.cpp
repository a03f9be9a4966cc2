#include "Lzw.h"

#include <QHash>
#include <stdexcept>
#include <string>
#include <vector>

namespace gatewaysim {
namespace {

constexpr int kEndCode = 256;
constexpr int kFirstEntry = 257;
constexpr int kMaxEntryLength = 52;

int LimitFor(int exponent) {
    if (exponent < 0 || exponent >= 32) throw std::invalid_argument("LZW dictionary exponent out of range");
    const int k = std::clamp(exponent, 8, 16);
    return (1 << k) - 1;
}

// Entry numbering and code width as the reader keeps them; the writer runs the same rules so
// that both agree on every code.
struct CodeState {
    int limit = 0;
    int next = kFirstEntry;
    int width = 9;
    bool nearEnd = false;
    int resets = 0;

    // Returns the code the entry gets, or -1 when an entry of that length is not kept.
    int Add(qsizetype length) {
        if (length > kMaxEntryLength) return -1;
        if (next >= limit) {
            next = kFirstEntry;
            width = 9;
            ++resets;
        }
        if (next >= (1 << width) - 1 && !nearEnd) ++width;
        return next++;
    }
};

class BitReader {
public:
    explicit BitReader(const QByteArray& data) : data_(data) {}
    // Bits past the end read as 0.
    int Read(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            int bit = 0;
            if (pos_ < data_.size()) bit = (static_cast<unsigned char>(data_[pos_]) >> (7 - bit_)) & 1;
            value = (value << 1) | bit;
            if (++bit_ == 8) {
                bit_ = 0;
                ++pos_;
            }
        }
        return value;
    }
    qsizetype Pos() const { return pos_; }
    int Bit() const { return bit_; }
    qsizetype ConsumedBits() const { return pos_ * 8 + bit_; }

private:
    const QByteArray& data_;
    qsizetype pos_ = 0;
    int bit_ = 0;
};

class BitWriter {
public:
    void Write(int value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            pending_ = static_cast<unsigned char>((pending_ << 1) | ((value >> bit) & 1));
            if (++bitPos_ == 8) {
                bytes_.push_back(static_cast<char>(pending_));
                pending_ = 0;
                bitPos_ = 0;
            }
        }
    }
    QByteArray Finish() {
        if (bitPos_ != 0) Write(0, 8 - bitPos_);
        return bytes_;
    }

private:
    QByteArray bytes_;
    unsigned char pending_ = 0;
    int bitPos_ = 0;
};

// One greedy encoding; the last literalTail bytes go out as single-byte codes, which moves the
// end of the stream relative to a dictionary reset.
QByteArray Encode(const QByteArray& data, int exponent, int literalTail) {
    // Pass 1: the codes. Entry numbers depend only on the order and lengths of the additions,
    // so they are assigned as soon as the writer knows an entry.
    CodeState numbering;
    numbering.limit = LimitFor(exponent);
    QHash<QByteArray, int> dictionary;
    const qsizetype tailStart = data.size() - literalTail;
    std::vector<int> values;
    std::vector<qsizetype> entryLengths;  // entryLengths[j]: the entry the reader adds after code j + 1
    int justAdded = -1;

    auto codeOf = [&](const QByteArray& text) {
        return text.size() == 1 ? static_cast<int>(static_cast<unsigned char>(text[0])) : dictionary.value(text);
    };
    QByteArray current(1, data[0]);
    for (qsizetype i = 1; i < data.size(); ++i) {
        const QByteArray candidate = current + data[i];
        bool usable = i < tailStart && dictionary.contains(candidate);
        // After a reset the reader's slot of the entry just added still holds the previous
        // cycle's text until it adds the entry itself: never send that code right away.
        if (usable && numbering.resets > 0 && dictionary.value(candidate) == justAdded) usable = false;
        if (usable) {
            current = candidate;
            continue;
        }
        values.push_back(codeOf(current));
        const QByteArray entry = current + data[i];
        const int resetsBefore = numbering.resets;
        const int code = numbering.Add(entry.size());
        if (numbering.resets != resetsBefore) dictionary.clear();
        justAdded = code;
        if (code >= 0) dictionary.insert(entry, code);
        entryLengths.push_back(entry.size());
        current = QByteArray(1, data[i]);
    }
    values.push_back(codeOf(current));

    // Pass 2: the widths, as the reader has them: it reads code j, then adds the entry made of
    // code j - 1 and the first byte of code j. It sets its near-end flag before the last data
    // code, so the final addition never widens.
    CodeState widths;
    widths.limit = numbering.limit;
    BitWriter writer;
    writer.Write(0, 8);
    writer.Write(exponent, 8);
    auto put = [&](int value) {
        if (value >= (1 << widths.width)) throw std::logic_error("LZW code does not fit its width");
        writer.Write(value, widths.width);
    };
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (j + 1 == values.size()) widths.nearEnd = true;
        put(values[j]);
        if (j >= 1) widths.Add(entryLengths[j - 1]);
    }
    put(kEndCode);
    return writer.Finish();
}

}  // namespace

QByteArray LzwCompress(const QByteArray& data, int sizeExponent) {
    if (data.isEmpty()) throw std::invalid_argument("LZW needs at least one byte");
    if (sizeExponent < 9 || sizeExponent > 16) throw std::invalid_argument("LZW exponent must be 9 to 16");
    // A dictionary reset right before the end can make the reader's near-end peek misjudge the
    // width; sending a few more single-byte codes at the end moves the end away from the reset.
    for (int tail = 0; tail <= std::min<qsizetype>(data.size(), 64); ++tail) {
        QByteArray stream;
        try {
            stream = Encode(data, sizeExponent, tail);
            if (LzwDecompress(stream, data.size()) == data) return stream;
        } catch (const std::exception&) {
        }
    }
    throw std::invalid_argument("LZW encoding found no stream the reader decodes");
}

QByteArray LzwDecompress(const QByteArray& stream, qsizetype limit) {
    if (stream.size() < 2) throw std::invalid_argument("LZW stream shorter than its header");
    BitReader reader(stream);
    reader.Read(8);
    const int exponent = reader.Read(8);
    CodeState state;
    state.limit = LimitFor(exponent);

    std::vector<QByteArray> dictionary(static_cast<std::size_t>(state.limit) + 1);
    for (int i = 0; i < 256; ++i) dictionary[static_cast<std::size_t>(i)] = QByteArray(1, static_cast<char>(i));

    QByteArray out;
    auto append = [&](const QByteArray& text) {
        if (text.size() > limit - out.size())
            throw std::length_error("LZW stream expands beyond " + std::to_string(limit) + " bytes");
        out += text;
    };
    bool nearEndChecked = false;
    int previous = -1;
    const qsizetype lastIndex = stream.size() - 1;
    auto addEntry = [&](const QByteArray& text) {
        const int code = state.Add(text.size());
        if (code < 0) return;
        if (code > state.limit) throw std::invalid_argument("LZW entry beyond the dictionary");
        dictionary[static_cast<std::size_t>(code)] = text;
    };
    for (;;) {
        if (!nearEndChecked && (reader.ConsumedBits() + 2 * state.width) / 8 >= lastIndex) {
            nearEndChecked = true;
            state.nearEnd = true;
            BitReader peek = reader;
            peek.Read(state.width);
            bool endFollows = false;
            if (peek.Pos() < stream.size()) endFollows = peek.Read(state.width) == kEndCode;
            if (!endFollows) --state.width;
        }
        if (reader.Pos() >= stream.size()) throw std::invalid_argument("LZW stream ends without the end code");
        const int code = reader.Read(state.width);
        if (code == kEndCode) {
            if (previous < 0) throw std::invalid_argument("LZW stream holds no data");
            return out;
        }
        if (code > state.limit) throw std::invalid_argument("LZW code beyond the dictionary limit");
        if (previous < 0 && code > 255) throw std::invalid_argument("LZW stream starts with an entry code");
        const QByteArray& entry = dictionary[static_cast<std::size_t>(code)];
        if (!entry.isEmpty()) {
            const QByteArray text = entry;  // the addition below may overwrite this slot
            append(text);
            if (previous >= 0) addEntry(dictionary[static_cast<std::size_t>(previous)] + text[0]);
        } else {
            const QByteArray& prev = dictionary[static_cast<std::size_t>(previous)];
            if (!prev.isEmpty()) addEntry(prev + prev[0]);
            append(dictionary[static_cast<std::size_t>(code)]);
        }
        previous = code;
    }
}

}  // namespace gatewaysim
