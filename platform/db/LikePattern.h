#pragma once
// A LIKE pattern with the original database engine's wildcards, compiled once and matched against
// many values (see JetFunctions.h for the wildcards). The SQL function keeps one per statement, so
// "... where sName like ?" compiles its pattern once and not once per row.
//
//   db::LikePattern p(QStringLiteral("*müller*"));   // throws DbError(err::InvalidPattern)
//   p.Matches(QStringLiteral("Ute MÜLLER"));         // true
//   p.MatchesUtf8(bytes, size);                      // the same answer for the UTF-8 form
//
// Characters are UTF-16 units, as in QString: "?" takes one unit, a character outside the Basic
// Multilingual Plane is two. Case does not matter: a literal matches a character of the same case
// folding (QChar::toCaseFolded), a list or range one whose own, lower- or upper-case form lies in
// it. MatchesUtf8 compares ASCII bytes directly and decodes other characters into a buffer of the
// thread, so that matching allocates nothing once that buffer has grown; a value that is not valid
// UTF-8 is read as QString::fromUtf8 reads it.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace db {

class LikePattern {
public:
    explicit LikePattern(const QString& pattern);
    // The pattern given as UTF-8 (as SQLite hands it over), read as QString::fromUtf8 reads it.
    LikePattern(const char* utf8, int size);

    bool Matches(const QString& value) const;
    bool MatchesUtf8(const char* utf8, int size) const;

private:
    // One element of the pattern; every element but Star matches exactly one unit.
    struct Item {
        enum Kind : uint8_t { Literal, AnyChar, Digit, Set, Star } kind = Literal;
        bool negated = false;
        char16_t ch = 0;                                    // Literal: case-folded
        int asciiLower = -1, asciiUpper = -1;               // Literal: its ASCII forms, -1 for none
        std::vector<std::pair<char16_t, char16_t>> ranges;  // Set: inclusive, as written
        std::array<uint64_t, 2> ascii{};                    // Set: the ASCII units it matches
    };

    void Compile(const QString& pattern);
    static bool InRanges(const Item& item, char16_t unit);
    bool MatchOne(const Item& item, char16_t unit) const;
    template <typename Unit>
    qsizetype NextCandidate(const Item& literal, const Unit* value, qsizetype from, qsizetype size) const;
    template <typename Unit>
    bool Match(const Unit* value, qsizetype size) const;

    std::vector<Item> items_;
};

}  // namespace db
