#pragma once
// Upkeep of column types and lengths that older local databases declare narrower than the program needs: seven
// order-id columns INTEGER instead of text(100), and three text columns too short. Each column is found by table
// and column name in RDB$RELATION_FIELDS/RDB$FIELDS and changed in place with ALTER TABLE, which keeps the rows.
//
// Threads: start-up only, on the main thread, before any worker thread exists. Reads run on the QuerySelect pair,
// changes on the QueryUpdate pair, each under its pair's lock; every query on an altered table is closed and
// committed before the table is altered (Firebird refuses to alter a table a cursor is open on).

#include <QtCore/qglobal.h>
#include <QtCore/qstring.h>

#include <functional>

class TDM;

// The name of a code of the data-access field-type enumeration: 0 "Unknown", 1 "String",
// 2 "Smallint", 3 "Integer" ... 35 "Guid". A code above 35 has no name: the result is empty.
QString GetFieldTypeName(quint8 fieldType);

// The field-type code (as GetFieldTypeName names it) of a Firebird column type, from RDB$FIELDS' RDB$FIELD_TYPE,
// RDB$FIELD_SUB_TYPE and RDB$FIELD_SCALE: SMALLINT 2, INTEGER 3, BIGINT 25 (with a negative scale, NUMERIC or
// DECIMAL, 8 "BCD"), FLOAT and DOUBLE PRECISION 6, DATE 9, TIME 10, TIMESTAMP 11, VARCHAR 1, CHAR 23 "FixedChar",
// BLOB 15 (sub-type 1, text: 16 "Memo"), BOOLEAN 5; any other type 0.
quint8 firebirdFieldTypeCode(int fieldType, int subType, int scale);

// Converts each of ORDERBUY.ORDERID, ORDERBUY.ORDERIDSELL, MINIMAL.ORDERID, ORDERBUYSHORT.IDSHORT,
// ORDERBUYSHORT.ORDERID, ORDERSSHORTCURRENT.IDSHORT and ORDERSSHORTCURRENT.ORDERID that is INTEGER into
// VARCHAR(100) CHARACTER SET WIN1251, the values becoming their decimal texts, one committed change per column.
// Sets MinimalOrdersRowCount to the number of MINIMAL's rows of ActiveBirzaName. True when at least one conversion
// was committed. A failure logs the column's message and takes the database-error path; the routine then ends
// with the result reached so far.
bool UpdateOrdersID();

// Mode 0: `result` := the column's length in bytes (RDB$FIELD_LENGTH, as decimal text; for WIN1251 the length in
// characters); mode 1: `result` := the name of the column's domain. Any other mode, a missing column and a
// failure leave `result` as it was. Names as stored (upper case).
void GetFiledsLenghtORSourse(const QString& tableName, const QString& fieldName, int mode, QString& result);
void GetFiledsLenghtORSourse(TDM& dm, const QString& tableName, const QString& fieldName, int mode, QString& result);

// Sets the length of a text column to `length` characters, keeping its rows. True when committed; false when the
// database refused (a length below the longest value stored, for one) or a name or the length is not acceptable
// in a statement (refused through the database-error path).
bool GetUpdateLenghtVarCharFields(const QString& tableName, const QString& fieldName, const QString& length);
bool GetUpdateLenghtVarCharFields(TDM& dm, const QString& tableName, const QString& fieldName, const QString& length);

// VALUTNAYAPARA.DEPO and DEPOPROCENT of length 10 become 20; other lengths stay.
void UpdateValutnayaParaFieldsLength();

// The column upkeep of the start-up step "Проверка БД ...", right after the local database was connected:
// UpdateOrdersID, then `reconnect` when it converted a column, then ORDERBUYSHORT.VALUTNAYAPARA widened to 20
// when it is shorter.
void CheckOrderColumns(const std::function<void()>& reconnect);
