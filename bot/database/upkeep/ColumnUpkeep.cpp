#include "database/upkeep/ColumnUpkeep.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/upkeep/Schema.h"
#include "services/Globals.h"
#include "services/log/Log.h"

#include <array>
#include <optional>

namespace {

constexpr std::array<QStringView, 36> FieldTypeNames = {
    u"Unknown",    u"String",    u"Smallint",  u"Integer",    u"Word",      u"Boolean",     u"Float",   u"Currency",
    u"BCD",        u"Date",      u"Time",      u"DateTime",   u"Bytes",     u"VarBytes",    u"AutoInc", u"Blob",
    u"Memo",       u"Graphic",   u"FmtMemo",   u"ParadoxOle", u"DBaseOle",  u"TypedBinary", u"Cursor",  u"FixedChar",
    u"WideString", u"LargeInt",  u"ADT",       u"Array",      u"Reference", u"DataSet",     u"OraBlob", u"OraClob",
    u"Variant",    u"Interface", u"IDispatch", u"Guid"};

// Field-type codes used below.
constexpr quint8 CodeUnknown = 0;
constexpr quint8 CodeString = 1;
constexpr quint8 CodeSmallint = 2;
constexpr quint8 CodeInteger = 3;
constexpr quint8 CodeBoolean = 5;
constexpr quint8 CodeFloat = 6;
constexpr quint8 CodeBcd = 8;
constexpr quint8 CodeDate = 9;
constexpr quint8 CodeTime = 10;
constexpr quint8 CodeDateTime = 11;
constexpr quint8 CodeBlob = 15;
constexpr quint8 CodeMemo = 16;
constexpr quint8 CodeFixedChar = 23;
constexpr quint8 CodeLargeInt = 25;

// RDB$FIELDS.RDB$FIELD_TYPE values.
constexpr int FbSmallint = 7;
constexpr int FbInteger = 8;
constexpr int FbFloat = 10;
constexpr int FbDFloat = 11;
constexpr int FbDate = 12;
constexpr int FbTime = 13;
constexpr int FbChar = 14;
constexpr int FbBigint = 16;
constexpr int FbBoolean = 23;
constexpr int FbDouble = 27;
constexpr int FbTimestamp = 35;
constexpr int FbVarchar = 37;
constexpr int FbBlob = 261;

// The longest VARCHAR Firebird takes in a one-byte character set.
constexpr int MaxVarcharLength = 32765;

struct OrderIdColumn
{
    QStringView table;
    QStringView column;
    QStringView failure;        // logged when the conversion fails
    bool countsMinimal = false; // MinimalOrdersRowCount is set right before this column's turn
};

// In the order of conversion.
constexpr OrderIdColumn OrderIdColumns[] = {
    {u"ORDERBUY", u"ORDERID", u"ОШИБКА! Не удалось обновить поле ORDERBUY-ORDERID"},
    {u"ORDERBUY", u"ORDERIDSELL", u"ОШИБКА! Не удалось обновить поле ORDERBUY-ORDERIDSELL"},
    {u"MINIMAL", u"ORDERID", u"ОШИБКА! Не удалось обновить поле MINIMAL-ORDERID", true},
    {u"ORDERBUYSHORT", u"IDSHORT", u"ОШИБКА! Не удалось обновить поле ORDERBUYSHORT-IDSHORT"},
    {u"ORDERBUYSHORT", u"ORDERID", u"ОШИБКА! Не удалось обновить поле ORDERBUYSHORT-ORDERID"},
    {u"ORDERSSHORTCURRENT", u"IDSHORT", u"ОШИБКА! Не удалось обновить поле ORDERSSHORTCURRENT-IDSHORT"},
    {u"ORDERSSHORTCURRENT", u"ORDERID", u"ОШИБКА! Не удалось обновить поле ORDERSSHORTCURRENT-ORDERID"},
};

// A domain that lives only inside one conversion's transaction. Firebird 3 drops the character set of
// ALTER COLUMN ... TYPE VARCHAR(n) CHARACTER SET WIN1251 when the column was not text (the column would be NONE);
// going through a domain of the wanted type and back to a column type of its own keeps WIN1251.
constexpr QStringView ConversionDomain = u"UPKEEP_ORDER_ID_TEXT";

void setColumnParams(fb::Query& q, const QString& tableName, const QString& fieldName)
{
    q.setParam(u"TableName", tableName);
    q.setParam(u"TableFileds", fieldName);
}

// A select of the named fields of one column's catalogue rows (parameters TableName and TableFileds).
QStringList columnCatalogueLines(const QString& fields)
{
    return {QStringLiteral("SELECT ") + fields,
            QStringLiteral("FROM"),
            QStringLiteral("RDB$RELATION_FIELDS R"),
            QStringLiteral("JOIN RDB$FIELDS F"),
            QStringLiteral("ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE"),
            QStringLiteral("JOIN RDB$RELATIONS RL"),
            QStringLiteral("ON RL.RDB$RELATION_NAME = R.RDB$RELATION_NAME"),
            QStringLiteral("WHERE R.RDB$RELATION_NAME=:TableName AND R.RDB$FIELD_NAME=:TableFileds")};
}

// The column's field-type code; a column that does not exist is 0 ("Unknown"). None after a failure, which took
// the database-error path with UpdateOrdersID's tag.
std::optional<quint8> readFieldTypeCode(const QString& tableName, const QString& fieldName)
{
    std::optional<quint8> code;
    accessor::runQuery(
        TDM::Q::QuerySelect, {.tag = procedureTag(u"UpdateOrdersID")},
        columnCatalogueLines(QStringLiteral("F.RDB$FIELD_TYPE,F.RDB$FIELD_SUB_TYPE,F.RDB$FIELD_SCALE")),
        [&](fb::Query& q) { setColumnParams(q, tableName, fieldName); },
        [&](fb::Query& q) {
            code = q.isNull(0) ? CodeUnknown : firebirdFieldTypeCode(q.asInteger(0), q.asInteger(1), q.asInteger(2));
        });
    return code;
}

// MinimalOrdersRowCount := the number of MINIMAL's rows of the active exchange. False after a failure.
bool countMinimalRows()
{
    std::optional<int> rows;
    const bool ok = accessor::runQuery(
        TDM::Q::QuerySelect, {.tag = procedureTag(u"UpdateOrdersID")},
        {QStringLiteral("select count(*) from MINIMAL"), QStringLiteral("where BIRZA=:birza")},
        [](fb::Query& q) { q.setParam(u"birza", ActiveBirzaName.get()); },
        [&](fb::Query& q) { rows = q.asInteger(0); });
    if (ok && rows)
        MinimalOrdersRowCount = *rows;
    return ok;
}

// One committed conversion of an INTEGER order-id column to VARCHAR(100) CHARACTER SET WIN1251. A failure logs
// the column's message, takes the database-error path and rolls the whole conversion back.
bool convertOrderIdColumn(const OrderIdColumn& column)
{
    const QString table = column.table.toString();
    const QString name = column.column.toString();
    const QString domain = ConversionDomain.toString();
    const QString statements[] = {
        QStringLiteral("CREATE DOMAIN %1 VARCHAR(100) CHARACTER SET WIN1251").arg(domain),
        QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3").arg(table, name, domain),
        QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE VARCHAR(100) CHARACTER SET WIN1251").arg(table, name),
        QStringLiteral("DROP DOMAIN %1").arg(domain),
    };
    return accessor::runRoutine(TDM::Q::QueryUpdate,
                                {.tag = procedureTag(u"UpdateOrdersID"), .ownMessage = column.failure.toString()},
                                [&](fb::Query& q, fb::Transaction& t) {
                                    if (!t.active())
                                        t.startTransaction();
                                    for (const QString& statement : statements) {
                                        q.close();
                                        q.clearSql();
                                        q.addSql(statement);
                                        q.execQuery();
                                    }
                                    q.close();
                                    if (t.active())
                                        t.commit();
                                });
}

// A positive length Firebird accepts for a VARCHAR, as written in a statement; empty when `length` is none.
QString checkedLength(const QString& length)
{
    bool ok = false;
    const int value = length.toInt(&ok);
    if (!ok || value < 1 || value > MaxVarcharLength)
        return {};
    return QString::number(value);
}

} // namespace

QString GetFieldTypeName(quint8 fieldType)
{
    if (fieldType >= FieldTypeNames.size())
        return {};
    return FieldTypeNames[fieldType].toString();
}

quint8 firebirdFieldTypeCode(int fieldType, int subType, int scale)
{
    switch (fieldType) {
    case FbSmallint:
        return scale < 0 ? CodeBcd : CodeSmallint;
    case FbInteger:
        return scale < 0 ? CodeBcd : CodeInteger;
    case FbBigint:
        return scale < 0 ? CodeBcd : CodeLargeInt;
    case FbFloat:
    case FbDFloat:
    case FbDouble:
        return CodeFloat;
    case FbDate:
        return CodeDate;
    case FbTime:
        return CodeTime;
    case FbTimestamp:
        return CodeDateTime;
    case FbVarchar:
        return CodeString;
    case FbChar:
        return CodeFixedChar;
    case FbBlob:
        return subType == 1 ? CodeMemo : CodeBlob;
    case FbBoolean:
        return CodeBoolean;
    default:
        return CodeUnknown;
    }
}

bool UpdateOrdersID()
{
    // A failed read or conversion was reported where it happened; the routine ends with what it reached.
    bool result = false;
    for (const OrderIdColumn& column : OrderIdColumns) {
        if (column.countsMinimal && !countMinimalRows())
            return result;
        const std::optional<quint8> code = readFieldTypeCode(column.table.toString(), column.column.toString());
        if (!code)
            return result;
        if (GetFieldTypeName(*code) != u"Integer")
            continue;
        if (!convertOrderIdColumn(column))
            return result;
        result = true;
    }
    return result;
}

void GetFiledsLenghtORSourse(const QString& tableName, const QString& fieldName, int mode, QString& result)
{
    GetFiledsLenghtORSourse(DM(), tableName, fieldName, mode, result);
}

void GetFiledsLenghtORSourse(TDM& dm, const QString& tableName, const QString& fieldName, int mode, QString& result)
{
    std::optional<QString> read;
    accessor::runQuery(
        dm, TDM::Q::QuerySelect, {.tag = functionTag(u"GetFiledsLenghtORSourse")},
        columnCatalogueLines(
            QStringLiteral("R.RDB$RELATION_NAME,R.RDB$FIELD_NAME,R.RDB$FIELD_SOURCE,F.RDB$FIELD_LENGTH")),
        [&](fb::Query& q) { setColumnParams(q, tableName, fieldName); },
        [&](fb::Query& q) {
            if (q.eof())
                return;
            // System-table names are CHAR columns, padded with blanks.
            if (mode == 0)
                read = QString::number(q.asInteger(3));
            else if (mode == 1)
                read = q.asString(2).trimmed();
        });
    if (read)
        result = *read;
}

bool GetUpdateLenghtVarCharFields(const QString& tableName, const QString& fieldName, const QString& length)
{
    return GetUpdateLenghtVarCharFields(DM(), tableName, fieldName, length);
}

bool GetUpdateLenghtVarCharFields(TDM& dm, const QString& tableName, const QString& fieldName, const QString& length)
{
    const QString tag = functionTag(u"GetUpdateLenghtVarCharFields");
    const QString characters = checkedLength(length);
    if (!schema::isSafeIdentifier(tableName) || !schema::isSafeIdentifier(fieldName) || characters.isEmpty()) {
        // Names and the length are written into the statement: only plain names and a number may go there.
        handleDatabaseError(
            QStringLiteral("Недопустимое имя или длина поля: %1.%2 (%3)\r\n").arg(tableName, fieldName, length),
            {.tag = tag}, nullptr);
        return false;
    }
    return accessor::runRoutine(dm, TDM::Q::QueryUpdate, {.tag = tag}, [&](fb::Query& q, fb::Transaction& t) {
        q.close();
        q.clearSql();
        q.addSql(QStringLiteral("ALTER TABLE ") + tableName);
        // Firebird refuses a COLLATE clause here; WIN1251's default collation is the one the columns use.
        q.addSql(QStringLiteral("ALTER COLUMN %1 TYPE VARCHAR(%2) CHARACTER SET WIN1251").arg(fieldName, characters));
        if (!t.active())
            t.startTransaction();
        q.execQuery();
        q.close();
        if (t.active())
            t.commit();
    });
}

void UpdateValutnayaParaFieldsLength()
{
    for (const QString& column : {QStringLiteral("DEPO"), QStringLiteral("DEPOPROCENT")}) {
        QString length;
        GetFiledsLenghtORSourse(QStringLiteral("VALUTNAYAPARA"), column, 0, length);
        if (length != u"10")
            continue;
        if (!GetUpdateLenghtVarCharFields(QStringLiteral("VALUTNAYAPARA"), column, QStringLiteral("20")))
            AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Не удается обновить длинну Fileds у VALUTNAYAPARA - ") + column);
    }
}

void CheckOrderColumns(const std::function<void()>& reconnect)
{
    if (UpdateOrdersID() && reconnect)
        reconnect();
    QString length;
    GetFiledsLenghtORSourse(QStringLiteral("ORDERBUYSHORT"), QStringLiteral("VALUTNAYAPARA"), 0, length);
    bool ok = false;
    const int characters = length.toInt(&ok);
    // A failed read leaves the text empty: then nothing is changed.
    if (ok && characters < 20)
        GetUpdateLenghtVarCharFields(QStringLiteral("ORDERBUYSHORT"), QStringLiteral("VALUTNAYAPARA"),
                                     QStringLiteral("20"));
}
