/*
 * Turns named parameter marks into positional ones in a single left-to-right scan. At each step
 * the scan recognises the piece of text at the cursor, copies it or replaces it with "?", and
 * moves the cursor past it, so a colon inside a literal or comment is never examined as a mark.
 * Unterminated literals and block comments run to the end of the text and raise no error.
 */
#include "database/fb/SqlParams.h"

namespace fb {

namespace {

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isNamePart(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

QChar closingDelimiter(QChar open)
{
    switch (open.unicode()) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case u'<':
        return u'>';
    default:
        return open;
    }
}

} // namespace

PositionalSql toPositional(QStringView sql, bool paramCheck)
{
    PositionalSql result;
    if (!paramCheck) {
        result.sql = sql.toString();
        return result;
    }
    result.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Copies sql[from, to) unchanged.
    auto copy = [&](qsizetype from, qsizetype to) { result.sql.append(sql.mid(from, to - from)); };

    while (i < n) {
        const QChar c = sql[i];
        // A "q" that ends a longer name, as in seq'...', does not open a q-literal.
        const bool tokenStart = i == 0 || !isNamePart(sql[i - 1]);
        if ((c == u'q' || c == u'Q') && tokenStart && i + 2 < n && sql[i + 1] == u'\'') {
            const QChar close = closingDelimiter(sql[i + 2]);
            qsizetype j = i + 3;
            // The literal ends only where the closing delimiter is directly followed by a quote.
            // In q'{it's}' the inner quote is passed over and the scan stops at "}", so all nine
            // characters are copied.
            while (j + 1 < n && !(sql[j] == close && sql[j + 1] == u'\''))
                ++j;
            // Without an end the loop can stop at n - 1, and j + 2 would then pass the end of the
            // text; hence the cap.
            j = qMin(n, j + 2);
            copy(i, j);
            i = j;
        } else if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) { // doubled quote inside
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            copy(i, j);
            i = j;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = i + 2;
            while (j < n && sql[j] != u'\n')
                ++j;
            copy(i, j);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            const qsizetype j = end < 0 ? n : end + 2;
            copy(i, j);
            i = j;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            result.sql.append(QStringLiteral("::")); // not a mark, nor is what follows
            i += 2;
        } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNamePart(sql[j]))
                ++j;
            // Upper case makes spellings one parameter: "A = :Id or B = :ID" gives names {ID},
            // positions {ID, ID} and nameAt {0, 0}.
            QString name = sql.mid(i + 1, j - i - 1).toString().toUpper();
            auto known = result.index.constFind(name);
            if (known == result.index.cend()) {
                known = result.index.insert(name, int(result.names.size()));
                result.names.push_back(name);
            }
            result.nameAt.push_back(*known);
            // The name is moved only here, after its last other use.
            result.positions.push_back(std::move(name));
            result.sql.append(u'?');
            i = j;
        } else {
            result.sql.append(c);
            ++i;
        }
    }
    return result;
}

} // namespace fb
