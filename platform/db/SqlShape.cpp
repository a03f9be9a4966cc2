/*
 * Reads the text of a SELECT without running it and reports where its clauses start, whether it is
 * a simple query on one table, and whether it is ordered by a single name. The text is first cut
 * into tokens, so that keywords inside literals, quoted names and comments are not mistaken for
 * clauses. The tokens are then walked once for the clauses and once more for the ORDER BY term.
 * Positions are offsets into the original string, so a caller can cut or splice the same text.
 */
#include "db/SqlShape.h"

#include <vector>

namespace db {

namespace {

struct Token {
    enum Kind { Word, Name, Other } kind;
    QString text;  // upper case for words, the name without its quotes for names
    int start;
    // Number of parentheses open around the token; both parentheses of a pair carry the depth
    // outside them.
    int depth;
};

// Never fails on malformed text: an unclosed quote or block comment simply runs to the end. Digits
// and punctuation become one token per character, so "10" gives two.
std::vector<Token> Tokenize(const QString& sql) {
    std::vector<Token> tokens;
    const int n = static_cast<int>(sql.size());
    int depth = 0;
    int i = 0;
    auto quoted = [&](QChar close, int from) {
        int j = from + 1;
        QString text;
        while (j < n) {
            if (sql[j] == close) {
                // A doubled quote stands for one quote character and does not end the text, so
                // "a""b" reads as a"b. Brackets have no such escape: the first ] closes.
                if (close != ']' && j + 1 < n && sql[j + 1] == close) {
                    text += close;
                    j += 2;
                    continue;
                }
                return std::make_pair(text, j + 1);
            }
            text += sql[j++];
        }
        return std::make_pair(text, n);
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == '\'') {
            const auto [text, next] = quoted('\'', i);
            // The content of a literal is dropped, so 'x FROM y' cannot pass for a clause.
            tokens.push_back({Token::Other, "'", i, depth});
            i = next;
        } else if (c == '"' || c == '`' || c == '[') {
            const auto [text, next] = quoted(c == '[' ? QChar(']') : c, i);
            tokens.push_back({Token::Name, text, i, depth});
            i = next;
        } else if (c.isLetter() || c == '_') {
            int j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_' || sql[j] == '$')) ++j;
            tokens.push_back({Token::Word, sql.mid(i, j - i).toUpper(), i, depth});
            i = j;
        } else {
            if (c == '(') {
                tokens.push_back({Token::Other, "(", i, depth});
                ++depth;
            } else if (c == ')') {
                // Lowered before the token is stored, to match the depth its opening parenthesis
                // was given.
                --depth;
                tokens.push_back({Token::Other, ")", i, depth});
            } else {
                tokens.push_back({Token::Other, QString(c), i, depth});
            }
            ++i;
        }
    }
    return tokens;
}

}  // namespace

// Text that does not start with SELECT gives a default shape; SELECT DISTINCT gives one with only
// selectListStart set. The select list itself is not judged: "SELECT count(*) FROM t" still counts
// as plain.
SqlShape SqlShape::Of(const QString& sql) {
    SqlShape shape;
    const std::vector<Token> tokens = Tokenize(sql);
    if (tokens.empty() || tokens[0].kind != Token::Word || tokens[0].text != "SELECT") return shape;
    size_t k = 1;
    shape.selectListStart = tokens[0].start + 6;
    if (k < tokens.size() && tokens[k].kind == Token::Word && tokens[k].text == "ALL") {
        shape.selectListStart = tokens[k].start + 3;
        ++k;
    }
    if (k < tokens.size() && tokens[k].kind == Token::Word && tokens[k].text == "DISTINCT") return shape;

    bool sawFrom = false, inFrom = false, plain = true;
    int fromItems = 0;
    for (size_t t = 1; t < tokens.size(); ++t) {
        const Token& tok = tokens[t];
        // Skips subqueries and function arguments, whose FROM, WHERE or ORDER belong to them and
        // not to the outer query.
        if (tok.depth != 0) continue;
        if (tok.kind == Token::Word) {
            const QString& w = tok.text;
            if (w == "FROM") {
                if (sawFrom) plain = false;
                if (shape.fromStart < 0) shape.fromStart = tok.start;
                sawFrom = inFrom = true;
                fromItems = 0;
                continue;
            }
            // Ends the table part before the keyword is counted, so "FROM t AS a WHERE" leaves
            // fromItems at 3.
            if (w == "WHERE" || w == "ORDER") inFrom = false;
            if (w == "GROUP" || w == "HAVING" || w == "UNION" || w == "INTERSECT" || w == "EXCEPT" || w == "JOIN" ||
                w == "LIMIT" || w == "OFFSET" || w == "WINDOW" || w == "VALUES" || w == "SELECT") {
                plain = false;
            }
            if (w == "ORDER" && shape.orderByStart < 0) shape.orderByStart = tok.start;
            if (w == "WHERE" && shape.whereStart < 0) shape.whereStart = tok.start;
            if (inFrom) ++fromItems;
        } else if (tok.kind == Token::Name) {
            if (inFrom) ++fromItems;
        } else {
            // A comma means a second table, a parenthesis a subquery or table function.
            if (inFrom && (tok.text == "," || tok.text == "(")) plain = false;
            // A semicolon is accepted only as the last token.
            if (tok.text == ";" && t + 1 != tokens.size()) plain = false;
        }
    }
    // "FROM t" or "FROM t alias" / "FROM t AS alias".
    shape.plainSelect = plain && sawFrom && fromItems >= 1 && fromItems <= 3;

    if (shape.orderByStart >= 0) {
        std::vector<const Token*> rest;
        bool after = false;
        for (const Token& tok : tokens) {
            if (tok.start == shape.orderByStart) after = true;
            // Takes tokens of every depth, so "ORDER BY lower(a)" gives six and is not taken for a
            // single name.
            if (after && !(tok.kind == Token::Other && tok.text == ";")) rest.push_back(&tok);
        }
        // ORDER BY name [ASC | DESC]
        if (rest.size() >= 3 && rest[1]->kind == Token::Word && rest[1]->text == "BY" &&
            (rest[2]->kind == Token::Word || rest[2]->kind == Token::Name)) {
            // Without a direction the order is ascending. The exact counts turn away longer forms:
            // "a, b", "t.a" and "a COLLATE NOCASE" each make five tokens or more.
            const bool asc =
                rest.size() == 3 || (rest.size() == 4 && rest[3]->kind == Token::Word && rest[3]->text == "ASC");
            const bool desc = rest.size() == 4 && rest[3]->kind == Token::Word && rest[3]->text == "DESC";
            if (asc || desc) {
                shape.orderBySingle = true;
                shape.orderBySingleAscending = asc;
                shape.orderBySingleDescending = desc;
                // Word tokens are held in upper case, so the term is cut from the SQL to keep its
                // own spelling; a quoted name is already stored as written, without its quotes.
                shape.orderByTerm =
                    rest[2]->kind == Token::Word ? sql.mid(rest[2]->start, rest[2]->text.size()) : rest[2]->text;
            }
        }
    }
    return shape;
}

QString QuoteName(const QString& name) {
    QString q = name;
    // Doubling inner quotes keeps the name one identifier: a"b becomes "a""b".
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

}  // namespace db
