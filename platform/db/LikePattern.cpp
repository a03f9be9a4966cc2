#include "db/LikePattern.h"

#include <QChar>
#include <cstring>

#include "db/DbError.h"

namespace db {

namespace {

[[noreturn]] void BadPattern(const QString& pattern) {
    Throw(err::InvalidPattern, "Invalid pattern string '" + pattern + "'.");
}

char16_t Fold(char16_t c) {
    return QChar(c).toCaseFolded().unicode();
}

char16_t AsciiFold(char16_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + ('a' - 'A')) : c;
}

bool AllAscii(const unsigned char* bytes, int size) {
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < size; ++i) {
        if (bytes[i] >= 0x80) return false;
    }
    return true;
}

// UTF-8 into UTF-16 units, as QString::fromUtf8 reads valid UTF-8 (a leading byte order mark is
// dropped). False for anything that is not valid UTF-8 (overlong forms, surrogates, values above
// U+10FFFF, a cut sequence), which the caller leaves to QString::fromUtf8 and its replacements.
bool DecodeUtf8(const unsigned char* s, int size, std::vector<char16_t>& out) {
    out.clear();
    int i = 0;
    if (size >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) i = 3;
    const auto cont = [&](int at) { return at < size && (s[at] & 0xC0) == 0x80; };
    while (i < size) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (!cont(i + 1)) return false;
            out.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (!cont(i + 1) || !cont(i + 2)) return false;
            const unsigned char b1 = s[i + 1];
            if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0)) return false;
            out.push_back(static_cast<char16_t>(((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
            const unsigned char b1 = s[i + 1];
            if ((b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90)) return false;
            const char32_t cp = (static_cast<char32_t>(b & 0x07) << 18) | (static_cast<char32_t>(b1 & 0x3F) << 12) |
                                (static_cast<char32_t>(s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            out.push_back(QChar::highSurrogate(cp));
            out.push_back(QChar::lowSurrogate(cp));
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

LikePattern::LikePattern(const QString& pattern) {
    Compile(pattern);
}

LikePattern::LikePattern(const char* utf8, int size) {
    Compile(QString::fromUtf8(utf8, size));
}

void LikePattern::Compile(const QString& pattern) {
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        Item item;
        if (c == '*') {
            if (!items_.empty() && items_.back().kind == Item::Star) continue;
            item.kind = Item::Star;
        } else if (c == '?') {
            item.kind = Item::AnyChar;
        } else if (c == '#') {
            item.kind = Item::Digit;
        } else if (c == '[') {
            const qsizetype close = pattern.indexOf(']', i + 1);
            if (close < 0) BadPattern(pattern);
            qsizetype j = i + 1;
            item.kind = Item::Set;
            if (j < close && pattern[j] == '!') {
                item.negated = true;
                ++j;
            }
            if (j == close && !item.negated) {
                // "[]" matches the empty text at its place: nothing to match.
                i = close;
                continue;
            }
            while (j < close) {
                const char16_t from = pattern[j].unicode();
                if (j + 2 < close && pattern[j + 1] == '-') {
                    const char16_t to = pattern[j + 2].unicode();
                    if (to < from) BadPattern(pattern);
                    item.ranges.emplace_back(from, to);
                    j += 3;
                } else {
                    item.ranges.emplace_back(from, from);
                    ++j;
                }
            }
            i = close;
            // The answer for every ASCII unit, worked out once the general way.
            for (char16_t u = 0; u < 0x80; ++u) {
                if (InRanges(item, u) != item.negated) item.ascii[u >> 6] |= uint64_t{1} << (u & 63);
            }
        } else {
            item.kind = Item::Literal;
            item.ch = Fold(c.unicode());
            // The ASCII units that fold to it (none for a non-ASCII literal: no ASCII unit folds
            // to a character outside ASCII).
            if (item.ch < 0x80) {
                item.asciiLower = item.ch;
                item.asciiUpper = item.ch >= 'a' && item.ch <= 'z' ? item.ch - ('a' - 'A') : item.ch;
            }
        }
        items_.push_back(std::move(item));
    }
}

bool LikePattern::InRanges(const Item& item, char16_t unit) {
    // Case-blind: a unit is in the list when it or its lower- or upper-case form lies in a range.
    const QChar c(unit);
    const char16_t forms[3] = {unit, c.toLower().unicode(), c.toUpper().unicode()};
    for (const auto& [from, to] : item.ranges) {
        for (char16_t f : forms) {
            if (f >= from && f <= to) return true;
        }
    }
    return false;
}

bool LikePattern::MatchOne(const Item& item, char16_t unit) const {
    if (unit < 0x80) {
        switch (item.kind) {
            case Item::Literal:
                return AsciiFold(unit) == item.ch;
            case Item::AnyChar:
                return true;
            case Item::Digit:
                return unit >= '0' && unit <= '9';
            case Item::Set:
                return (item.ascii[unit >> 6] >> (unit & 63)) & 1;
            case Item::Star:
                return false;
        }
        return false;
    }
    switch (item.kind) {
        case Item::Literal:
            return Fold(unit) == item.ch;
        case Item::AnyChar:
            return true;
        case Item::Digit:
            return false;
        case Item::Set:
            return InRanges(item, unit) != item.negated;
        case Item::Star:
            return false;
    }
    return false;
}

template <typename Unit>
qsizetype LikePattern::NextCandidate(const Item& literal, const Unit* value, qsizetype from, qsizetype size) const {
    // The first unit at or after from that the literal matches (size when none does): the place
    // where a star before the literal can end.
    if constexpr (sizeof(Unit) == 1) {
        // ASCII values: the literal's two cases compared as bytes; a non-ASCII literal matches none.
        const int lo = literal.asciiLower, up = literal.asciiUpper;
        if (lo < 0) return size;
        while (from < size && value[from] != lo && value[from] != up) ++from;
        return from;
    } else {
        while (from < size && !MatchOne(literal, static_cast<char16_t>(value[from]))) ++from;
        return from;
    }
}

template <typename Unit>
bool LikePattern::Match(const Unit* value, qsizetype size) const {
    // Two-pointer glob matching with backtracking to the last star; every other item takes one
    // unit, so this is exact and linear in practice. Where a literal follows the star, the star
    // stretches straight to the next unit that literal matches.
    qsizetype v = 0, p = 0, starP = -1, starV = 0;
    const qsizetype np = static_cast<qsizetype>(items_.size());
    const auto skipToCandidate = [&] {
        if (p < np && items_[p].kind == Item::Literal) v = starV = NextCandidate(items_[p], value, v, size);
    };
    while (v < size) {
        if (p < np && items_[p].kind == Item::Star) {
            starP = p++;
            starV = v;
            skipToCandidate();
        } else if (p < np && MatchOne(items_[p], static_cast<char16_t>(value[v]))) {
            ++p;
            ++v;
        } else if (starP >= 0) {
            p = starP + 1;
            v = ++starV;
            skipToCandidate();
        } else {
            return false;
        }
    }
    while (p < np && items_[p].kind == Item::Star) ++p;
    return p == np;
}

bool LikePattern::Matches(const QString& value) const {
    return Match(value.utf16(), value.size());
}

bool LikePattern::MatchesUtf8(const char* utf8, int size) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    if (AllAscii(bytes, size)) return Match(bytes, size);
    thread_local std::vector<char16_t> units;
    if (DecodeUtf8(bytes, size, units)) return Match(units.data(), static_cast<qsizetype>(units.size()));
    return Matches(QString::fromUtf8(utf8, size));
}

}  // namespace db
