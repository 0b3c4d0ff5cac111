#pragma once
// A pair with stop loss and trailing stop on a real database: LTC/BTC on the active exchange with its settings, its
// current prices and one bought long row whose sell order "S1" is placed; helpers that change them and read the row.

#include "TempDatabase.h"
#include "TextLiteral.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class StopLossFixture : public DatabaseTest
{
protected:
    StopLossFixture();
    ~StopLossFixture() override;

    static inline const QString Pair = QStringLiteral("LTC/BTC");

    void sql(const QString& statement) { database().execute(statement); }
    // Every pair setting and the row get the exchange; the fee of the exchange is 0.1.
    void setExchange(const QString& birza);
    // The pair's row of VALUTNAYAPARA: "column='value', ..." set on it.
    void pairSet(const QString& assignments);
    // The bought row "B1"/"S1": "column='value', ..." set on it.
    void rowSet(const QString& assignments, const QString& orderIdSell = QStringLiteral("S1"));
    void prices(const QString& buy, const QString& sell);
    // A second bought row of the pair with its own sell order.
    void addRow(const QString& orderId, const QString& orderIdSell);
    // A column of the row of that sell order (NULL as "NULL").
    QString rowValue(const QString& column, const QString& orderIdSell = QStringLiteral("S1"));
    // The figures text of a sell order as the log lines carry it.
    QString figures(const QString& orderIdSell = QStringLiteral("S1"), const QString& threadName = {});
    // The main (or pump) log's lines, oldest first.
    static QStringList mainLines();
    static QStringList pumpLines();

    QString m_birza = QStringLiteral("EXMO");
};
