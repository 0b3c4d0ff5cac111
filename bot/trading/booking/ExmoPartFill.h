#pragma once
// An EXMO buy that left the book with only a part of it traded (a part filled, the rest cancelled): its unsold row is
// cut to what the order's trades bought, so that the row, the deposit it holds and its sell follow the bought part
// and the cancelled rest is gone. EXMO's order_trades answer is read by its members. The trading thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

namespace fb {
class Query;
}

namespace exchanges {
struct OrderProgress;
}

namespace exmopart {

// What an order's trades bought: the sums of their "quantity" and "amount" (quote currency).
struct Executed
{
    double quantity = 0;
    double amount = 0;
};

// What the order's reading names bought: none when it could not be read, bought nothing or names no average price.
std::optional<Executed> executedOf(const exchanges::OrderProgress& progress);

// The bot's unsold row of the order after the cut.
struct CutRow
{
    QString idNumber;
    QString quantity; // with "."
};

enum class Outcome {
    Cut,       // the row holds the bought part not yet put up for sale: sell `row`
    NothingLeft, // the rows with a sell already hold every traded coin: the unsold rows are left to the caller
    Failed,    // no unsold row, or a statement failed: nothing changed that the next pass would not redo
};

struct Result
{
    Outcome outcome = Outcome::Failed;
    CutRow row;
};

// A bought row cut to what its order bought (the part-filled buys of EXMO and Binance alike).
struct RowCut
{
    QString orderId;
    QString pair;
    QString birza;
    QString idNumber; // the one row cut; empty: every row of the order
    QString quantity;
    QString price; // the bought part's average price; empty: the row's own price stays
    QString orderSells;
    QString summaSell;
};

// The one statement of the cut, ORDERPARTS "TRUE" included, and its values: run alone or inside a transaction.
QStringList cutRowLines(const RowCut& cut);
void bindCutRow(fb::Query& q, const RowCut& cut);

// Cuts the order's first unsold bot long row (SELL "Нет") to the traded quantity the order's rows with a sell do not
// hold, at the trades' average price, with its amount and sell price from them and ORDERPARTS
// "TRUE"; the order's other unsold rows go, the cut is logged and told as a buy, and the order is set aside so that
// the history follow-up never books its trades again. Repeating it on the cut row changes nothing.
Result bookExecutedPart(const QString& orderId, const QString& pair, const QString& birza, const Executed& traded);

} // namespace exmopart
