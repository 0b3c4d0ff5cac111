#pragma once
// One SQL statement with named parameters and its current row.
//
// The text is built line by line; ":name" marks a parameter (outside string literals, quoted names and comments;
// one name used twice is bound in both places; names ignore letter case). Parameters are set by name, as text or
// as a number, before execQuery(); a text bound through a UTF8 connection loses the characters windows-1251 lacks
// ("?" instead), as the WIN1251 columns would refuse them. execQuery() prepares the statement when its text changed,
// runs it and, for a select, fetches the first row; fields are read by index or name with Null tests. When no row
// comes, or after the last one, every field reads as Null.
//
// Threads: not thread-safe; used only under its transaction's lock (Transaction::Lock).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <memory>

namespace fb {

class Database;
class Transaction;

class Query
{
public:
    explicit Query(const QString& name = {});
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& name() const;

    // The database defaults to the transaction's default database.
    void setDatabase(Database* database);
    Database* database() const;
    void setTransaction(Transaction* transaction);
    Transaction* transaction() const;

    // Statement text. Changing it unprepares the statement and forgets the parameter values.
    void clearSql();
    void addSql(const QString& line);
    void setSql(const QString& text);
    // The lines joined by CR LF, as written (parameters not substituted).
    QString sqlText() const;
    // Off: ":" is not a parameter mark (statements with PSQL bodies).
    void setParamCheck(bool on);

    // Parameters by name; an unknown name throws Error. Unset parameters are Null.
    QStringList paramNames() const;
    void setParam(QStringView name, const QString& value);
    void setParam(QStringView name, qint64 value);
    void setParamDouble(QStringView name, double value);
    void setParamNull(QStringView name);

    // Prepares (when needed) and runs the statement in the transaction, which must be active; throws Error.
    void execQuery();
    // Fetches the next row; at the end eof() turns true and the fields read Null. Throws Error.
    void next();
    bool eof() const;
    bool isOpen() const;
    // Ends the open result; keeps the statement prepared. Never throws.
    void close();
    // Rows changed by the last insert, update or delete.
    qint64 rowsAffected() const;

    // Fields of the current row. An index out of range or an unknown name throws Error.
    int fieldCount() const;
    QString fieldName(int index) const;
    int fieldIndex(QStringView name) const; // -1 when there is none
    bool isNull(int index) const;
    bool isNull(QStringView name) const;
    // Null reads as "", 0 and 0.0. Dates and times as "dd.MM.yyyy H:mm:ss" ("dd.MM.yyyy", "H:mm:ss"), numbers with
    // ".", text BLOBs whole, OCTETS as windows-1251. asInteger/asDouble of a non-number throw ConversionError.
    QString asString(int index) const;
    QString asString(QStringView name) const;
    qint64 asInt64(int index) const;
    int asInteger(int index) const;
    double asDouble(int index) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
    friend class Database;
    friend class Transaction;
};

} // namespace fb
