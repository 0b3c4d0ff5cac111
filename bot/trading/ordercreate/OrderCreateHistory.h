#pragma once
// The diagnostic journal of order decisions (ORDERCREATE_HISTORY): one row per order about to be created, with the
// inputs as "name=value" lines. Nothing in the program reads it. Any thread (see database/Accessor.h).

#include <QtCore/qstring.h>

// Appends one row; a failure is logged and the caller goes on as if it had been written.
void OrderCreateHistory(const QString& pair, const QString& birza, const QString& typeOrder, const QString& history);
