/*
 * Adds deposit to an open short by rebuilding its ladder of buy orders on the exchange. The pure
 * helpers turn the form's choices into a mode, split money into levels, check and serialise a
 * custom grid and word the preview, while addDeposit runs the operation itself. It checks the
 * input, reads the short's figures, builds the entries, asks the user, cancels the open buys and
 * the sell order, places the new buys one after another and refreshes the views. Results also pass
 * through program-wide variables such as OrderBuyAbortCount, OrderCreateOK and CountErrorAPIOrder,
 * so the points where these are reset and read matter.
 */
#include "positions/shorts/AddDepoShort.h"

#include <exception>

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "exchanges/ApiResend.h"
#include "positions/shorts/FormAddDepoShort.h"
#include "positions/shorts/ShortLadder.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/RedactUrl.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/ordercreate/BuyPrice.h"
#include "trading/ordercreate/OrderCreate.h"

namespace adddeposhort {

namespace {

using Icon = UiBridge::Icon;
using Q = TDM::Q;

// Doubles as the text of a zero amount: standardLevels compares a formatted level with it to
// detect one that has shrunk to nothing.
const QString Eight = QStringLiteral("0.00000000");
const QString CaptionError = QStringLiteral("Ошибка");
const QString CaptionAddError = QStringLiteral("Ошибка добавления");
const QString CaptionQuestion = QStringLiteral("Уточнение");
const QString FormTag = QStringLiteral("форма: FormAddDepoShort");

// Accepts a decimal comma as well as a point, so "0,5 " becomes "0.5".
QString dotted(QString text)
{
    return text.replace(u',', u'.').trimmed();
}

// Keeps unreadable text apart from a real zero; callers for which both mean the same use
// numberOr0.
std::optional<double> number(const QString& text)
{
    return numbers::tryParse(dotted(text));
}

double numberOr0(const QString& text)
{
    return number(text).value_or(0);
}

// The cursor is restored first, so the message does not open under a wait cursor.
void box(const QString& text, const QString& caption, Icon icon = Icon::Error)
{
    UiBridge& ui = uiBridge();
    ui.restoreCursor();
    ui.messageBox(text, caption, icon);
}

// Spreads n steps over 0 to 100, so the first step shows 0 and the last 100: with n = 5, step 1
// gives 25. A single step shows 100 at once, which also avoids dividing by zero.
int percentOf(int i, int n)
{
    return n < 2 ? 100 : int(numbers::roundHalfEven(double(i) * 100 / (n - 1)));
}

// The windows keep painting through the command's pauses.
void pause(http::Wait kind, int count = 1)
{
    http::pauseFor(kind, count, http::processingEvents({}));
}

// The ORDERBUYSHORT row of an order the exchange confirmed cancelled; false after a database failure (reported).
bool deleteLadderRow(const QString& orderId, const QString& birza)
{
    return accessor::runStatement(Q::QueryDEL, {.tag = FormTag, .report = DbReport::MessageBox, .restoreCursor = true},
                                  {QStringLiteral("DELETE from ORDERBUYSHORT where ORDERID=:orderid AND BIRZA=:birza")},
                                  [&](fb::Query& q) {
                                      q.setParam(u"orderid", orderId);
                                      q.setParam(u"birza", birza);
                                  });
}

// Returns nullopt when the query fails and an empty list when the short has no open buys, so the
// caller can stop on the first and carry on with the second.
std::optional<QStringList> openLadderBuys(const QString& pair, const QString& idShort, const QString& birza)
{
    QStringList ids;
    const bool ok = accessor::runQuery(
        Q::QueryFormSelect, {.tag = FormTag, .report = DbReport::MessageBox, .restoreCursor = true},
        {QStringLiteral("select ORDERID from ORDERBUYSHORT"),
         QStringLiteral("where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND BIRZA=:birza AND SELL=:sell AND "
                        "TYPEORDER=:type")},
        [&](fb::Query& q) {
            q.setParam(u"valpair", pair);
            q.setParam(u"idshort", idShort);
            q.setParam(u"birza", birza);
            // Together with the order type this keeps the short's sell order out of the list;
            // addDeposit cancels that one separately, under stricter rules.
            q.setParam(u"sell", QStringLiteral("Нет"));
            q.setParam(u"type", QStringLiteral("buy"));
        },
        [&](fb::Query& q) {
            for (; !q.eof(); q.next())
                ids << q.asString(0);
        });
    return ok ? std::optional(ids) : std::nullopt;
}

struct Placement
{
    // Taken from OrderCreateOK once the resend loop has ended, so it describes the final state and
    // not a single try.
    bool placed = false;
    // Text of the latest failed try. It can be filled even when a later try succeeded, so check
    // placed first.
    QString lastError;
};

// One buy of the ladder under the resend loop of the order loops; each failed try is logged and shown.
Placement placeBuy(const QString& birza, const QString& pair, const QString& quantity, const QString& price)
{
    Placement result;
    // Cleared before the loop, because the result is read from this global afterwards and a
    // success left by an earlier order would count for this one.
    OrderCreateOK = false;
    exchanges::ResendLoop loop;
    loop.pass = [&] {
        exchanges::PassOutcome outcome;
        OrderCreate(birza, pair, quantity, price, QStringLiteral("buy"), {}, {}, {}, QStringLiteral("short"), false,
                    false, false, {}, false, false, true, false, &outcome);
        return outcome;
    };
    loop.counter = &CountErrorAPIOrder;
    // Returns whether the tries may go on. With CountRepeatAPI at 3 and the counter starting at 0,
    // the first two failures return true and the third returns false.
    loop.onFailure = [&](const exchanges::PassOutcome& failed) {
        result.lastError = failed.errorText;
        // The request address goes through redactUrl before it is shown.
        box(QStringLiteral("ОШИБКА API! Отправка повторного запроса. Ответ сервера: ") + failed.errorText +
                QStringLiteral(" Запрос: ") + http::redactUrl(failed.errorUrl),
            QStringLiteral("Ошибка API"));
        pause(http::Wait::SpeedDelay);
        return ++CountErrorAPIOrder < CountRepeatAPI;
    };
    exchanges::resendApi(loop);
    // Gives the next order its full number of tries; without the reset, failures of this level
    // would use up those of the following ones.
    CountErrorAPIOrder = 0;
    result.placed = OrderCreateOK;
    return result;
}

// The start of the new levels: the newest filled level's price, or the long's price while none has filled.
double startPrice(bool filled, const QString& idShort, const QString& pair, const QString& birza)
{
    // An unreadable price text becomes 0 here.
    return numberOr0(filled ? GetShortLastPriceFilledForm(idShort, pair, birza)
                            : GetPriceLongfromShort(idShort, birza));
}

// Takes fall as a percentage of price: 200 lowered by 5 gives 190, formatted to eight decimals.
QString lowered(double price, double fall)
{
    return numbers::format(price - price * fall / 100, Eight);
}

} // namespace

// Wording of the mode for the user and for the log entry of addDeposit; a value outside the
// enumeration gives an empty text.
QString modeText(Mode mode)
{
    switch (mode) {
    case Mode::Standard:
        return QStringLiteral(
            "стандарное добавление (рассчет по формуле с фикс. кол-вом ордеров в зависимости от депо)");
    case Mode::OneLevel:
        return QStringLiteral("1 уровень | выставить все депо одним уровнем");
    case Mode::OneLevelPrice:
        return QStringLiteral("1 уровень | выставить все депо одним уровнем + произвольная цена");
    case Mode::Grid:
        return QStringLiteral("Расширенная сетка | каждый уровень имеет свою произвольную цену");
    }
    return {};
}

// The checks run from the outermost choice inwards, so a later flag counts only if the earlier
// ones let it through. On the one-level page with oneLevel off, the result is Standard even though
// custom is on, and ownPrice is ignored.
Mode modeOf(bool custom, bool oneLevelPage, bool oneLevel, bool ownPrice)
{
    if (!custom)
        return Mode::Standard;
    if (!oneLevelPage)
        return Mode::Grid;
    if (!oneLevel)
        return Mode::Standard;
    return ownPrice ? Mode::OneLevelPrice : Mode::OneLevel;
}

// Splits money into growing levels, each the previous amount times koefficient, starting from
// lastAmount, which is not itself a level. With 10, 2 and 70 the levels are 20 and 40, sum is 60,
// and next is 80 because the remaining 10 cannot cover it. An empty list therefore still carries
// in next the amount that was missing, which addDeposit quotes in its refusal.
Levels standardLevels(double lastAmount, double koefficient, double money)
{
    Levels levels;
    double sum = 0;
    double amount = lastAmount;
    double next = 0;
    while (money >= 0) {
        next = amount * koefficient;
        // Only whole levels are taken; the money left over is not spread over the others.
        if (money - next < 0)
            break;
        const QString text = numbers::format(next, Eight);
        // A level of nothing (or less) would never end the list.
        if (text == Eight || next <= 0)
            break;
        levels.amounts << text;
        sum += next;
        money -= next;
        amount = next;
    }
    levels.sum = numbers::format(sum, Eight);
    levels.next = numbers::format(next, Eight);
    return levels;
}

// Builds the question from the new sell price, its drop against the current one and, if set, the
// new switch price. The drop is in whole percent: a sell of 95 against a current 100 shows 5.
QString previewQuestion(const Preview& p)
{
    QString text = QStringLiteral("Новая цена sell ордера по позиции short будет\r") + p.sell + u' ' + p.quote;
    // Without a current sell order there is nothing to fall from.
    if (p.current != 0) {
        const qint64 fall = 100 - numbers::roundHalfEven(numberOr0(p.sell) * 100 / p.current);
        text += QStringLiteral("\r\rСнижение составит ↓") + QString::number(fall) +
                QStringLiteral("% от текущей цены (") + numbers::shortest(p.current) + u' ' + p.quote + u')';
    }
    if (p.switchPrice)
        text += QStringLiteral("\r\rНовая цена переключения из short в long будет\r") + *p.switchPrice + u' ' + p.quote;
    return text + QStringLiteral("\r\rДобавить депо?");
}

// Returns the first gap found, deposit before price within a row and with rows counted from 1, or
// an empty text when every row is filled. It looks only for blank cells and does not check that
// the text is a number.
QString gridGap(const QList<GridRow>& rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        const QString row = QString::number(i + 1);
        if (rows[i].depo.trimmed().isEmpty())
            return QStringLiteral("На уровне ") + row + QStringLiteral(" не заполнено депо");
        if (rows[i].price.trimmed().isEmpty())
            return QStringLiteral("На уровне ") + row + QStringLiteral(" не заполнена цена");
    }
    return {};
}

// Returns an empty text when the rows fit into allDepo, a sum exactly equal to it included. Cells
// that cannot be read as numbers count as 0.
QString gridSaveRefusal(const QList<GridRow>& rows, double allDepo, const QString& currency)
{
    double sum = 0;
    for (const GridRow& row : rows)
        sum += numberOr0(row.depo);
    // Compared in whole units, so that typed parts adding up to the deposit are not refused for a rounding residue.
    if (numbers::roundHalfEven(sum * numbers::UnitsPerWhole) <=
        numbers::roundHalfEven(allDepo * numbers::UnitsPerWhole))
        return {};
    return QStringLiteral("Сумма депо всех уровней сетки (") + numbers::format(sum, u"0.########") + u' ' + currency +
           QStringLiteral(") больше максимально возможного значения ") + numbers::format(allDepo, u"0.########") +
           u' ' + currency;
}

// Writes each row as "deposit;price" with decimal points, for example "0.5;100". addDeposit splits
// the lines at the same semicolon, so the two must change together.
QStringList gridLines(const QList<GridRow>& rows)
{
    QStringList lines;
    for (const GridRow& row : rows)
        lines << dotted(row.depo) + u';' + dotted(row.price);
    return lines;
}

// Every Refused returns before the first question and Declined is the answer to one of the two
// questions, so up to there no order has been cancelled or placed by this function. Failed comes
// after the final confirmation, from the database or from a sell order that was not confirmed
// cancelled. The last three outcomes depend on how many of the n buys were placed.
Outcome addDeposit(const Input& in, const Steps& steps)
{
    UiBridge& ui = uiBridge();
    const QString& pair = in.pair;
    const QString& birza = in.birza;
    const QString& currency = in.currency;

    // Checks.
    if (in.depo.trimmed().isEmpty())
        return Outcome::Refused;
    // Catches only the empty text and the exact text "0"; a zero written otherwise, such as
    // "0.00", is stopped by the maximum check below, since the typed deposit must be positive.
    if (in.existDepo.isEmpty() || in.existDepo == u"0") {
        box(QStringLiteral("Отсутствует свободное депо по ") + currency, CaptionError);
        return Outcome::Refused;
    }
    const std::optional<double> typed = number(in.depo);
    if (!typed || *typed <= 0) {
        box(QStringLiteral("Неверное значение депо: ") + in.depo, CaptionAddError);
        return Outcome::Refused;
    }
    double depo = *typed;
    if (depo > numberOr0(in.existDepo)) {
        box(QStringLiteral("Максимум можно добавить ") + in.existDepo + u' ' + currency, CaptionAddError);
        return Outcome::Refused;
    }

    // The short's figures.
    OrderBuyAbortCount = 0;
    const QString idShort = GetIdShort(pair, birza);
    const QString profit = GetShortProfit(pair, birza);
    const double open = GetShortOrdersBuyDepoNotFilled(idShort, pair, birza);
    double last = GetShortLastOrderSellsFilledForm(idShort, pair, birza);
    // Decided before the commission is added. It also selects the base price later: the last
    // filled level if there is one, otherwise the long's price.
    const bool filled = last != 0;
    // Adds the exchange commission as a percentage: 100 with a commission of 0.1 becomes 100.1,
    // and the next levels are scaled from that amount.
    if (filled && KomissiyaBirza.load() != 0)
        last += last * KomissiyaBirza.load() / 100;
    // With no filled level there is no last amount to scale from, so it is taken from the
    // calculated grid text.
    if (!filled) {
        QString level;
        GetShortSetkaOrderValue(0, GetShortOrdersCount(pair, birza).toInt(), GetShortKoefficient(pair, birza),
                                GetShortDepo(pair, birza), GetDepoLongfromShort(idShort, birza),
                                GetPriceLongfromShort(idShort, birza),
                                numbers::format(GetShortProcentDownKurs(pair, birza, false), u"0.000"), profit, pair,
                                idShort, QStringLiteral("кол-во фиата"), birza, true, level);
        // The amount is the number between the first pair of brackets: a text like "x (12.5)"
        // gives 12.5. If the brackets are absent or their content is unreadable, last is 0 and
        // standardLevels returns no levels.
        const qsizetype from = level.indexOf(u'(');
        const qsizetype to = level.indexOf(u')', from + 1);
        last = from >= 0 && to > from ? numberOr0(level.mid(from + 1, to - from - 1)) : 0;
    }

    // The mode's own checks.
    if (in.mode == Mode::Grid) {
        if (!in.grid || in.grid->isEmpty()) {
            box(QStringLiteral("Не настроена произвольная сетка"), CaptionAddError);
            return Outcome::Refused;
        }
        depo = 0;
        for (const QString& line : *in.grid)
            depo += numberOr0(line.section(u';', 0, 0));
    }
    // Checked before any order is touched, because this text is later used directly as the order
    // price.
    if (in.mode == Mode::OneLevelPrice && in.ownPrice.trimmed().isEmpty()) {
        box(QStringLiteral("Не установлена произвольная цена"), CaptionAddError);
        return Outcome::Refused;
    }

    // The entries and their sum.
    const int abortCount = OrderBuyAbortCount.load();
    QStringList entries;
    QString sumText;
    if (in.mode == Mode::Standard) {
        // The deposit of the unfilled buys is pooled with the new one, as those buys are to be
        // cancelled and laid out again.
        const Levels levels = standardLevels(last, numberOr0(GetShortKoefficient(pair, birza)), open + depo);
        entries = levels.amounts;
        sumText = levels.sum;
        // As many levels as there were open orders means the added deposit does not pay for one
        // more, so nothing would be gained by reissuing. With no open orders this refuses an empty
        // list.
        if (entries.size() == abortCount) {
            box(QStringLiteral("Депо недостаточно для выставления\r\rНеобходимо минимум ") + levels.next + u' ' +
                    currency,
                CaptionError);
            return Outcome::Refused;
        }
    } else {
        // Outside Standard the entry starts as one combined amount: 10 typed with 5 still in open
        // buys gives 15.
        sumText = open != 0 ? numbers::format(numberOr0(in.depo) + open, Eight) : dotted(in.depo);
        entries = {in.mode == Mode::Grid ? sumText : numbers::format(numberOr0(sumText), u"0.########")};
    }

    // The sell-price preview of a one-level addition.
    if ((in.mode == Mode::OneLevel || in.mode == Mode::OneLevelPrice) && in.showSellPrice) {
        QString quantity;
        GetShortQuantitySell(pair, idShort, birza, quantity, true);
        // The same price rules as in the placement loop: the user's own price, or one fall step
        // below the start price.
        const QString price = in.mode == Mode::OneLevelPrice ? dotted(in.ownPrice)
                                                             : lowered(startPrice(filled, idShort, pair, birza),
                                                                       GetShortProcentDownKurs(pair, birza, false));
        FormAddDepoShort.PriceShortBuy.set(price);
        const double amount = numberOr0(entries.first());
        // The quantity the short has to sell plus what this buy would add at the previewed price.
        const QString total =
            numbers::format(numberOr0(quantity) + numberOr0(GetQuantityBySumma(price, amount)), Eight);
        Preview preview;
        GetShortPriceSell(pair, idShort, profit, total, birza, entries.first(), preview.sell);
        preview.current = GetPriceOrderSellShort(idShort, pair, birza);
        // The part after the slash, so "AAA/BBB" gives "BBB".
        preview.quote = pair.section(u'/', 1);
        if (GetTrailingStopActiveShort(pair, birza)) {
            const double programWide = ProcentFirstTrailingStopValue.load();
            // A nonzero program-wide percentage wins over the pair's own value. With a sell price
            // of 200 and 3 percent the switch price is 194.
            const double first = programWide != 0 ? programWide : GetFirstTrailingStopValue(pair, birza);
            const double sell = numberOr0(preview.sell);
            preview.switchPrice = numbers::format(sell - sell * first / 100, Eight);
        }
        ui.restoreCursor();
        if (!ui.askYesNo(previewQuestion(preview), CaptionQuestion, Icon::Question))
            return Outcome::Declined;
    }
    // The combined entry gives way to one entry per saved row, so entries[i] and grid line i in
    // the placement loop describe the same level.
    if (in.mode == Mode::Grid) {
        entries.clear();
        for (const QString& line : *in.grid)
            entries << line.section(u';', 0, 0);
    }

    // The notice and the confirmation.
    if (GetConfValue(conf::section::core, conf::key::InfoShortReissued, u"true") == u"true")
        steps.notice();
    // Fixed here, after the grid has replaced its entries; the confirmation, the loop, the
    // progress and the final outcome all rely on this count.
    const int n = int(entries.size());
    const QString cancelled =
        open != 0 ? QStringLiteral("\rОтменено ордеров и добавлено их депо: ") + QString::number(abortCount)
                  : QString();
    const QString question = n == 1 ? QStringLiteral("Будет выставлен 1 ордер\rНа сумму : ") + sumText + u' ' +
                                          currency + cancelled + QStringLiteral("\r\rВыставить ордер?")
                                    : QStringLiteral("Будет выставлено\r\rОрдеров: ") + QString::number(n) +
                                          QStringLiteral("\rНа сумму: ") + sumText + u' ' + currency + cancelled +
                                          QStringLiteral("\r\rВыставить ордера?");
    ui.restoreCursor();
    if (!ui.askYesNo(question, CaptionQuestion, Icon::Question))
        return Outcome::Declined;

    steps.working(true);
    steps.progress({}, 0);

    // The open ladder buys: a row goes only with an order the exchange confirmed cancelled, so that a buy still open
    // is never left without its row.
    if (open != 0) {
        const std::optional<QStringList> ids = openLadderBuys(pair, idShort, birza);
        // The query helper is set to report its failure in a message box, so no second message is
        // shown here.
        if (!ids)
            return Outcome::Failed;
        for (int i = 0; i < ids->size(); ++i) {
            steps.progress(QStringLiteral("Отмена ордера \"buy\""), percentOf(i, int(ids->size())));
            const CancelConfirmResult cancel = cancelOrderFromWindow(ids->at(i), pair, birza, true);
            // An unconfirmed cancel skips the delete and the loop goes on to the next order; only
            // a failed delete ends the run.
            if (cancel.confirmed && !deleteLadderRow(ids->at(i), birza))
                return Outcome::Failed;
            pause(http::Wait::OneSecond);
        }
    }

    // The short's sell order; a short without one reports "0", which has nothing to cancel.
    QString sellId;
    GetShortOrderIDSell(pair, idShort, birza, sellId);
    if (!sellId.isEmpty() && sellId != u"0") {
        const CancelConfirmResult cancel = cancelOrderFromWindow(sellId, pair, birza, true);
        // Unlike a buy, a sell order that cannot be confirmed cancelled stops the run, so no new
        // buys are placed beside a sell that may still be open.
        if (!cancel.confirmed) {
            AddLog(QStringLiteral("Ручное обновление. Ордер \"sell\" %1 по позиции short не отменен, ордера \"buy\" "
                                  "не выставлены. Ответ биржи: %2"),
                   {sellId, cancel.answer});
            box(QStringLiteral("Не удалось отменить ордер \"sell\" ") + sellId +
                    QStringLiteral(" по позиции short.\rОрдера \"buy\" не выставлены.\r\rОтвет биржи: ") +
                    cancel.answer,
                CaptionError);
            steps.working(false);
            return Outcome::Failed;
        }
        // The row must be gone before ManualOrderShortDel runs; a database failure stops the run
        // ahead of that call and of the placements.
        if (!deleteLadderRow(sellId, birza))
            return Outcome::Failed;
        ManualOrderShortDel(idShort, sellId, pair, birza);
    }

    // The placements, each level one fall step below the previous one.
    double price = startPrice(filled, idShort, pair, birza);
    const double fall = GetShortProcentDownKurs(pair, birza, true);
    steps.progress({}, 0);
    AddLog(QStringLiteral("Ручное обновление. Добавление ордера short по валютной паре %1. Выбран параметр: %2"),
           {pair, modeText(in.mode)});
    int placed = 0;
    QString lastError;
    for (int i = 0; i < n; ++i) {
        steps.progress(QStringLiteral("Выставление ордера \"buy\""), percentOf(i, n));
        QString priceText;
        if (in.mode == Mode::OneLevelPrice)
            priceText = dotted(in.ownPrice);
        else if (in.mode == Mode::Grid)
            priceText = dotted(in.grid->at(i).section(u';', 1));
        else
            priceText = lowered(price, fall);
        FormAddDepoShort.PriceShortBuy.set(priceText);
        // The entry is an amount of money, so it is converted to a quantity at this level's own
        // price.
        const Placement one = placeBuy(birza, pair, GetQuantityBySumma(priceText, numberOr0(entries[i])), priceText);
        // A level that fails does not stop the ladder; the remaining ones are still tried and the
        // shortfall is reported at the end.
        if (one.placed)
            ++placed;
        else if (!one.lastError.isEmpty())
            lastError = one.lastError;
        // Moves on even when the placement failed, so the lower levels keep their planned prices.
        // Reading back the formatted text makes the next step start from the price as it was sent.
        price = numberOr0(priceText);
        pause(http::Wait::TenMs, 50);
    }

    // The refresh.
    steps.progress(QStringLiteral("Обновление открытых ордеров"), 100);
    OpenOrdersClear(QString());
    ui.loadOpenOrdersGrid(birza);
    ui.restoreCursor();
    steps.progress(QStringLiteral("Обновление баланса"), 100);
    UpdateUserBalanceRepeat(birza);
    steps.pairView();
    UpdateStatValParAndOpenOrders(in.editorPair, birza, false);
    // The orders are already on the exchange by now, so a std::exception from this second grid
    // load is only logged and the closing steps and the result still follow.
    try {
        ui.loadOpenOrdersGrid(birza);
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(error.what())});
    }
    steps.refreshed();
    steps.progress(QStringLiteral("Выполнено"), 100);
    // The working state ends before the result is shown, as the message boxes come after it.
    steps.working(false);

    // What happened, placement by placement.
    if (placed == 0) {
        box(QStringLiteral("Ордера \"buy\" не выставлены.\r\rОшибка API: ") +
                (lastError.isEmpty() ? QStringLiteral("подробности смотрите в логе") : lastError),
            CaptionError);
        return Outcome::NonePlaced;
    }
    if (n > 1)
        steps.clearDepo();
    QString text = n == 1 ? QStringLiteral("Ордер упешно выставлен.\r\rДля пересчета ордера sell - запустите бот")
                          : QStringLiteral("Ордера успешно выставлены.\r\rДля пересчета ордера sell - запустите бот");
    // A partial result keeps the success message and adds the count, for example 3 of 5, and the
    // return value below separates the two cases.
    if (placed < n)
        text += QStringLiteral("\r\rВыставлено ордеров: ") + QString::number(placed) + QStringLiteral(" из ") +
                QString::number(n);
    box(text, QStringLiteral("Успех"), Icon::Information);
    return placed < n ? Outcome::PartlyPlaced : Outcome::Placed;
}

} // namespace adddeposhort
