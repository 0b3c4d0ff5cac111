/*
 * Fills and refreshes the main window's price board and the text panel that goes with it.
 * buildCurrentPriceRows creates the rows with placeholder cells, colours and hints, then has the
 * layout computed; the freeze label, profit and text-panel functions later overwrite single cells,
 * looked up by the pair's row name plus a column suffix. The board, MainStatus and the settings
 * hold nearly all the state, so several functions read back captions or texts that others here
 * have written, and those text formats must stay in step. Held here are only the installed hooks
 * and the pair the panel was last written for, both behind Guarded.
 */
#include "trading/prices/CurrentPriceWindow.h"

#include <QUrl>

#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/ActivationHooks.h"
#include "positions/SoldOrders.h"
#include "positions/StopLoss.h"
#include "positions/shorts/ShortClose.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/Hooks.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/TextHelpers.h"
#include "services/UrlOpener.h"
#include "services/views/Colours.h"
#include "services/views/MainStatus.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/FreezePair.h"
#include "trading/openorders/BuyOrderLists.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/prices/CurrentPriceRow.h"
#include "trading/prices/TickerStatistics.h"

#include <optional>

namespace {

constexpr QStringView Core = conf::section::core;
namespace key = conf::key;

Guarded<CurrentPriceWindowHooks> g_hooks;

// The pair and exchange the main window's price panel was last written for.
struct PanelPair
{
    // Empty until updateCurrentPriceTextBody has run for a traded pair; followPanelPairOrders
    // takes the empty text as "nothing to follow".
    QString pair;
    QString exchange;
};
Guarded<PanelPair> g_panelPair;

// The per-exchange buy and sell colours: [core] LogColorBuy / LogColorSell + exchange.
qint64 exchangeColour(const QString& exchange, colours::Side side)
{
    // The exchange's name is part of the settings key, so each exchange keeps its own pair of
    // colours. A stored text that is no whole number becomes 0, not the default: the default only
    // stands in for a setting that GetConfValue does not find.
    const QStringView name = side == colours::Side::Buy ? key::LogColorBuy : key::LogColorSell;
    return GetConfValue(Core, name.toString() + exchange, colours::exchangeColourDefault(exchange, side).toString())
        .trimmed()
        .toLongLong();
}

const QString Dashes = QStringLiteral("---");
// Opens the amount in the panel's limit line, after the pair's name. updateCurrentPriceTextBody
// searches for the pair plus this text to turn that line into a hint line, so both uses must share
// the constant.
const QString InOrders = QStringLiteral(" в ордерах ");
// Doubles as the marker by which hintWithoutInOrders finds the line again. Changing how the hint
// line begins without changing this would let old lines pile up in the hint.
const QString InOrdersLine = QStringLiteral("В ордерах: ");

// The order is that of the row's cells: buildCurrentPriceRows lists its colours in the same order
// and writes "0" into the first two, and the column switches are read and saved by the same index.
// Moving an entry means moving its colour as well.
constexpr std::array<QStringView, pricelayout::ColumnCount> ColumnKeys = {
    key::Buy, key::Sell, key::Freez, key::FreezOff, key::Short, key::ShortToLong, key::TrailingStop, key::Profit};

qint64 profitMinusColour()
{
    return GetConfValue(Core, key::LogColorPrifitMinus, u"255").trimmed().toLongLong();
}
qint64 profitPlusColour()
{
    return GetConfValue(Core, key::LogColorPrifitPlus, u"2663980").trimmed().toLongLong();
}
qint64 trailingPlusColour()
{
    return GetConfValue(Core, key::LogColorTrailingStopPlus, u"2601756").trimmed().toLongLong();
}

// The part after the slash: "BTC/USD" gives "USD". A name without a slash gives an empty text, so
// amounts are then shown without a currency.
QString quoteOf(const QString& pair)
{
    const qsizetype slash = pair.indexOf(u'/');
    return slash < 0 ? QString() : pair.mid(slash + 1);
}

bool inTradeList(const QString& pair)
{
    return SLValutnayaParaTrade.get().contains(pair);
}

std::array<bool, pricelayout::ColumnCount> columnSwitches()
{
    std::array<bool, pricelayout::ColumnCount> shown{};
    // A column without a setting is shown; one whose setting is anything but exactly "true" is
    // hidden.
    for (std::size_t k = 0; k < ColumnKeys.size(); ++k)
        shown[k] = GetConfValue(conf::section::CurrentPriceForm, ColumnKeys[k], u"true") == u"true";
    return shown;
}

QString amountText(double value)
{
    return numbers::format(value, u"0.########");
}

// The name's hint without its in-orders line: the last line break before "В ордерах: " and all after it go.
QString hintWithoutInOrders(const QString& hint)
{
    const qsizetype at = hint.indexOf(InOrdersLine);
    if (at < 0)
        return hint;
    // Takes one '\r' along with the line, the one updateCurrentPriceTextBody puts before it. For
    // "A\rВ ордерах: 5 USD" the marker is at 2, the cut moves to 1 and "A" remains, so adding the
    // line again gives the same hint rather than a growing one.
    qsizetype cut = at;
    if (cut > 0 && hint[cut - 1] == u'\r')
        --cut;
    return hint.left(cut);
}

// The checks run from the weakest to the strongest, each overwriting the colour before it: active
// short, pair not in the database, trailing stop, and last the pair's setting not to buy. A pair
// with both an active short and that setting therefore gets the freeze colour. Reordering the
// checks changes which state the user sees, and also the name colours handed to the layout.
qint64 nameColour(const QString& pair, const QString& exchange)
{
    qint64 colour = 0;
    if (GetExistOrderShort(pair, exchange, false))
        colour = GetConfValue(Core, key::LogColorOrderSellShort, u"622839").trimmed().toLongLong();
    if (!GetExistValPairBD(pair, exchange))
        colour = 255; // red
    if (positions::GetWebServerGenereateTrailingStopExist({}, pair, exchange))
        colour = trailingPlusColour();
    if (GetNotBuySettings(pair, exchange) == u"да")
        colour = pairfreeze::freezColour();
    return colour;
}

// The reserved amounts close the hint, after a blank line. The in-orders line is not part of it:
// updateCurrentPriceTextBody appends that later and replaces it on each refresh.
QString nameHint(const QString& pair, const QString& exchange)
{
    return QStringLiteral("Клик левой кл.мыши. Открыть настройку валютной пары для редактирования\rКлик правой "
                          "кл.мыши. Открыть TradingView графики и котировки ") +
           pair + QStringLiteral("\r\r") + CurrentPriceValPairDepoHint(pair, exchange);
}

// The freeze price v, cut to the pair's price decimals except on YoBit.
QString freezePrice(const QString& pair, const QString& exchange, double v)
{
    // Eight decimals are written first and the surplus is cut off afterwards. On an exchange that
    // cutsToTickDigits does not name, the eight decimals stand and the pair's tick size is not
    // looked up.
    const QString text = numbers::format(v, u"0.00000000");
    if (!cutsToTickDigits(exchange) || !text.contains(u'.'))
        return text;
    return numbers::cutDecimals(text, GetLimitsTickSizeFreezORFreezOFF(pair, exchange));
}

void setProfit(const QString& cell, const QString& text, qint64 colour)
{
    // Caption and colour go in through one update, since the colour says whether the text beside
    // it is a gain.
    priceBoard().update(cell, [&](PriceBoard::Cell& c) {
        c.caption = text;
        c.colour = colour;
    });
}

// One coloured part of a panel line: from `opening` to the next ")".
void colourPart(QList<MainStatusTexts::ColouredPart>& parts, const QString& line, const QString& opening, qint64 colour)
{
    // An opening that is not found adds no part, and a missing ")" colours to the end of the line.
    // In "BTC/USD buy (3) | sell (12)" the opening "buy (" starts at 8 and its bracket closes at
    // 14, giving a length of 7; "sell (" starts at 18 and gets 9.
    const qsizetype start = line.indexOf(opening);
    if (start < 0)
        return;
    const qsizetype end = line.indexOf(u')', start);
    parts.append({static_cast<int>(start), static_cast<int>((end < 0 ? line.size() : end + 1) - start), colour});
}

} // namespace

void setCurrentPriceWindowHooks(CurrentPriceWindowHooks hooks)
{
    g_hooks.set(std::move(hooks));
}

CurrentPriceWindowHooks currentPriceWindowHooks()
{
    return g_hooks.get();
}

// An installed hook replaces the calculation entirely. Without one, the text starts as dashes, so
// a calculation that leaves it untouched still yields something a cell can show.
QString GetPriceValPairProfitShort(const QString& pair, const QString& idShort, const QString& sellPrice,
                                   const QString& exchange)
{
    if (const auto hook = g_hooks.get().getPriceValPairProfitShort)
        return hook(pair, idShort, sellPrice, exchange);
    QString text = Dashes;
    positions::GetPriceValPairProfitShort(pair, idShort, sellPrice, exchange, text);
    return text;
}

void buildCurrentPriceRows(const QString& exchange)
{
    const qint64 buy = exchangeColour(exchange, colours::Side::Buy);
    const qint64 sell = exchangeColour(exchange, colours::Side::Sell);
    // With the trailing colour switched off the column keeps colour 0.
    const qint64 trailing =
        GetConfValue(Core, key::TrailingStopPlusColorEnable, u"true") == u"true" ? trailingPlusColour() : 0;
    // One colour per column, in the order of ColumnKeys. Profit starts in the loss colour, the
    // same one currentPriceProfitCells uses for a cell of dashes.
    const std::array<qint64, pricelayout::ColumnCount> colours = {buy,  sell,     pairfreeze::freezColour(), 0, buy,
                                                                  sell, trailing, profitMinusColour()};

    QList<PriceBoard::Row> rows;
    // Each row asks the same few settings of its pair: read for every pair at once.
    const accessor::PrefetchScope prefetch;
    for (const QString& pair : SLValutnayaParaTrade.get()) {
        PriceBoard::Row row;
        row.pair = pair;
        row.name = {pair, nameColour(pair, exchange), nameHint(pair, exchange), false};
        // Prices start as "0" and the rest as dashes. CurrentPriceRow.cpp reads either as zero
        // when it compares a new price with the old caption, so the first positive price gets the
        // rising arrow.
        for (std::size_t k = 0; k < row.cells.size(); ++k)
            row.cells[k] = {k < 2 ? QStringLiteral("0") : Dashes, colours[k], {}, false};
        rows.append(row);
    }
    // The rows have to be on the board before the toggle below runs, because the layout is
    // computed from the pairs and name colours read back from the board.
    priceBoard().setRows(rows);
    priceBoard().update(PriceBoard::ToggleName.toString(),
                        [&](PriceBoard::Cell& c) { c.colour = pairfreeze::freezColour(); });
    // The layout keeps the columns of this build; the hide-frozen view only re-stacks the rows.
    CurrentPriceValPairFreezToggle(GetConfValue(Core, key::VisibleFreezValPairCurrentPriceValPair, u"true") == u"true");
}

// Adds up the long and the short reserve and, when there is a short one, lists both. A long
// deposit of 100 and a short one of 50 on BTC/USD give "Зарезервировано: 150 USD [long - 100 USD,
// short - 50 USD]". Texts that cannot be read as numbers count as 0 in the sum but are still shown
// as they are in the brackets.
QString CurrentPriceValPairDepoHint(const QString& pair, const QString& exchange)
{
    const QString quote = quoteOf(pair);
    QString longDepo = GetDepo(pair, exchange);
    // "0" means no fixed deposit is set for the pair, so the amount from GetDepoProcentFiks takes
    // its place.
    if (longDepo == u"0")
        longDepo = GetDepoProcentFiks(pair, exchange);
    const double longAmount = numbers::tryParse(longDepo).value_or(0.0);

    QString shortDepo;
    const QString shortSetting = GetShortDepo(pair, exchange);
    if (shortSetting != u"0") {
        // While a short is active the quantity it really holds is shown; the configured deposit
        // counts only as long as there is none. With the setting at "0" neither is asked for, and
        // the bracketed part is left out.
        if (GetExistOrderShort(pair, exchange, false))
            GetCountAllQuantityActivShort(pair, GetIdShort(pair, exchange), exchange, shortDepo);
        else
            shortDepo = shortSetting;
    }
    const double shortAmount = numbers::tryParse(shortDepo).value_or(0.0);
    QString text = QStringLiteral("Зарезервировано: ") + amountText(longAmount + shortAmount) + u' ' + quote;
    if (!shortDepo.isEmpty())
        text += QStringLiteral(" [long - ") + longDepo + u' ' + quote + QStringLiteral(", short - ") + shortDepo +
                u' ' + quote + u']';
    return text;
}

// Mode 1 serves a pair that is not frozen and shows the price at which it would freeze: 200 with 5
// percent gives 190. Mode 2 serves a frozen pair, blanks that price and shows the release price,
// here 210, or with timeOnly the minutes left. Other modes change nothing.
void CurrentPriceValPairFreezLabel(const QString& pair, const QString& exchange, int mode, bool timeOnly, double price,
                                   double percent)
{
    const QString row = PriceBoard::rowName(pair);
    const QString freez = row + QStringLiteral("freez");
    const QString freezOff = row + QStringLiteral("freezoff");
    PriceBoard& board = priceBoard();
    // The "freez" cell stands for the whole row: without it the pair has no row here, and the tick
    // size and freeze time need not be read.
    if (!board.contains(freez))
        return;
    if (mode == 1) {
        if (timeOnly)
            board.setCaption(freezOff, Dashes);
        else
            board.setCaption(freez, freezePrice(pair, exchange, price - price * percent / 100));
        return;
    }
    if (mode != 2)
        return;
    board.setCaption(freez, Dashes);
    const QString unfreeze = freezePrice(pair, exchange, price + price * percent / 100);
    if (!timeOnly) {
        board.setCaption(freezOff, unfreeze);
        return;
    }
    const QString frozenAt = GetFreezPairTime(pair, exchange);
    const std::optional<core::DateTime> at = core::parseDateTime(frozenAt.toStdString());
    // Without a readable freeze time there is nothing to count down from, so the release price is
    // shown instead.
    if (frozenAt == u"null" || !at) {
        board.setCaption(freezOff, unfreeze);
        return;
    }
    // Seconds left are the freeze length plus the moment of freezing minus now, both moments as
    // naive local times. Frozen at 12:00 for 30 minutes and looked at 12:20, that is 1800 - 1200 =
    // 600 seconds, or 10 minutes.
    const double minutes = numbers::tryParse(GetFreezOFFTime(pair, exchange)).value_or(0.0);
    const double left = minutes * 60 + static_cast<double>(core::toNaiveMsecs(*at)) / 1000 -
                        static_cast<double>(core::toNaiveMsecs(core::clock::localNow())) / 1000;
    // Once the time has run out the caption keeps its last text; only the freeze price has been
    // blanked by then.
    if (left <= 0)
        return;
    // Halves go to the even neighbour: 90 seconds are 1.5 and show as 2 minutes, while 30 seconds
    // are 0.5, become 0 and show as less than a minute.
    const qint64 whole = numbers::roundHalfEven(left / 60);
    board.setCaption(freezOff,
                     whole == 0 ? QStringLiteral("меньше 1 мин") : QString::number(whole) + QStringLiteral(" мин"));
}

namespace {

// The open sell orders of a pair: the number of rows with an id and the ids themselves, sorted and unique. Read
// set-wise for every pair of the exchange at once and kept until OPENORDERS is written: the refresh after each
// ticker asks for every traded pair.
struct OpenSells
{
    // Counts rows, while ids drops duplicates, so the two can differ: two rows with the same id
    // count as 2 but leave one id.
    quint16 count = 0;
    QStringList ids;
};

// The same question without the pair in its condition: the pair is selected as the leading column
// instead, so that one read can be split by the key valpair. The remaining conditions must match
// those of PairOpenSells, or the two ways of reading would give different orders.
constexpr accessor::SetWise OpenSellRows{.select = u"select VALUTNAYAPARA, ORDERID from OPENORDERS",
                                         .where = u"where BIRZA=:birza AND TYPEORDER=:typeorder",
                                         .keys = {u"valpair"}};
constexpr accessor::Definition PairOpenSells =
    accessor::readSetWise({.name = u"CurrentPriceValPairProfit",
                           .select = u"select ORDERID from OPENORDERS",
                           .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND TYPEORDER=:typeorder"},
                          OpenSellRows);

OpenSells openSellsOf(const QString& pair, const QString& exchange)
{
    OpenSells sells;
    const std::optional<std::vector<accessor::Row>> rows =
        accessor::readRows(PairOpenSells, {{u"valpair", pair}, {u"birza", exchange}, {u"typeorder", u"sell"}});
    // A failed read looks like a pair without sell orders, so its profit cell shows dashes.
    if (!rows)
        return sells;
    for (const accessor::Row& row : *rows) {
        // Rows whose order id is null are neither counted nor listed.
        if (row.empty() || !row.front())
            continue;
        ++sells.count;
        sells.ids << *row.front();
    }
    sells.ids = SortedUniqueIds(sells.ids);
    return sells;
}

} // namespace

// Writes a profit only for a pair with exactly one open sell order, valued at the current sell
// price; no order or several give dashes or a caption with the number of orders. An active short
// is valued by the short calculation, anything else as a long sale. Each path sets text and
// colour, so nothing of an earlier state stays in the cell.
void currentPriceProfitCells(const QString& exchange)
{
    const qint64 minus = profitMinusColour();
    const accessor::PrefetchScope prefetch;
    for (const QString& pair : SLValutnayaParaTrade.get()) {
        const QString cell = PriceBoard::rowName(pair) + QStringLiteral("profit");
        // Checked before the orders are read, as a pair without a profit cell has nowhere to show
        // the result.
        if (!priceBoard().contains(cell))
            continue;
        const OpenSells sells = openSellsOf(pair, exchange);
        if (sells.count != 1) {
            setProfit(cell,
                      sells.count == 0   ? Dashes
                      : sells.count == 2 ? QStringLiteral("2 ордера")
                                         : QStringLiteral("больше 2 ордеров"),
                      minus);
            continue;
        }
        const QString sellPrice = GetCurrentSellBirza(pair, exchange);
        // A sell price of "0" means there is nothing to value against. The id list is checked
        // besides the count because its first entry is used below.
        if (sellPrice == u"0" || sells.ids.size() != 1) {
            setProfit(cell, Dashes, minus);
            continue;
        }
        const QString& id = sells.ids.first();
        if (GetExistOrderShort(pair, exchange, false)) {
            const QString text = GetPriceValPairProfitShort(pair, GetIdShort(pair, exchange), sellPrice, exchange);
            // The short's result arrives as finished text, so its sign is read from the text: any
            // '-' gives the loss colour, which also covers the "---" placeholder.
            setProfit(cell, text, text.contains(u'-') ? minus : profitPlusColour());
            continue;
        }
        const QString number = GetNumberIDBDOfOrderSell(pair, id, QStringLiteral("long"), exchange);
        // "0" stands for no matching long record, without which the profit cannot be worked out.
        if (number == u"0") {
            setProfit(cell, Dashes, minus);
            continue;
        }
        const positions::SaleProfit sale =
            positions::GetProfitOrderSellWithProcent(id, number, pair, exchange, {}, false, sellPrice);
        // A profit of exactly zero takes the loss colour.
        setProfit(cell, numbers::format(sale.profit, u"0.00000000") + QStringLiteral(" | ") + sale.percent + u'%',
                  sale.profit > 0 ? profitPlusColour() : minus);
    }
}

std::array<bool, 8> currentPriceColumns()
{
    // Ties the plain 8 in the signature to the layout's column count, so a ninth column fails to
    // compile here instead of being lost.
    static_assert(pricelayout::ColumnCount == 8);
    return columnSwitches();
}

void saveCurrentPriceColumns(const std::array<bool, 8>& shown)
{
    // All switches are stored before the board is generated again, since columnSwitches reads them
    // back from the settings when the layout is computed.
    for (std::size_t k = 0; k < ColumnKeys.size(); ++k)
        SetConfValue(conf::section::CurrentPriceForm.toString(), ColumnKeys[k].toString(),
                     shown[k] ? QStringLiteral("true") : QStringLiteral("false"));
    GenerateCurrentPriceValPair(ActiveBirzaName.get());
}

bool currentPriceShowsFrozen()
{
    // The toggle's caption is itself the state: it names what a click would do, so "show" means
    // frozen pairs are hidden now. Any other caption, including one not yet written, counts as
    // showing them.
    return priceBoard().caption(PriceBoard::ToggleName.toString()) != PriceBoard::ToggleShow;
}

// Computes the layout anew from the rows already on the board and the current settings; captions
// and colours stay as they are. Since the pairs' name colours and the freeze colour go in
// together, a name colour changed later calls for another run before the layout can reflect it.
void CurrentPriceValPairVisibleFreez(bool showFrozen)
{
    PriceBoard& board = priceBoard();
    pricelayout::Input input;
    input.pairs = board.pairs();
    input.nameColours = board.nameColours();
    input.columns = columnSwitches();
    input.showFrozen = showFrozen;
    input.freezColour = pairfreeze::freezColour();
    input.exchange = ActiveBirzaName.get();
    input.viewScroll = GetConfValue(Core, key::ViewScrollCurrentPriceForm, u"false") == u"true";
    // A row count that cannot be read falls back to 10, and a fraction is dropped: 12.7 gives 12.
    input.scrollRows = static_cast<int>(
        numbers::tryParse(GetConfValue(Core, key::ViewScrollCurrentPriceFormValue, u"10")).value_or(10.0));
    board.setLayout(pricelayout::layOut(input));
}

void CurrentPriceValPairFreezToggle(bool showFrozen)
{
    // The caption is switched before the layout runs, so currentPriceShowsFrozen already agrees
    // with the rows being laid out.
    priceBoard().update(PriceBoard::ToggleName.toString(), [&](PriceBoard::Cell& c) {
        c.caption = (showFrozen ? PriceBoard::ToggleHide : PriceBoard::ToggleShow).toString();
        c.hint = showFrozen ? QStringLiteral("Скрытие валютных пар находящихся в статусе \"в заморозке\"")
                            : QStringLiteral("Отображение валютных пар находящихся в статусе \"в заморозке\"");
    });
    CurrentPriceValPairVisibleFreez(showFrozen);
}

void lblVisibleFreeazValPairClick()
{
    // Read before the toggle, which rewrites the caption this answer comes from. The choice is
    // stored afterwards so that buildCurrentPriceRows starts the next board in the same view.
    const bool hide = currentPriceShowsFrozen();
    CurrentPriceValPairFreezToggle(!hide);
    SetConfValue(Core, key::VisibleFreezValPairCurrentPriceValPair,
                 hide ? QStringLiteral("false") : QStringLiteral("true"));
}

QString chartPageAddress(const QString& pair)
{
    QString site = GetConfValue(Core, key::ChartSiteAddress, key::ChartSiteAddressDefault).trimmed();
    // Removes every trailing slash, so the path added below does not start with a double one,
    // however the site was entered.
    while (site.endsWith(u'/'))
        site.chop(1);
    // The symbol is the pair without its slash: "BTC/USD" leads to "/symbols/BTCUSD/".
    const QString symbol = QString(pair).remove(u'/');
    return site + QStringLiteral("/symbols/") + QString::fromLatin1(QUrl::toPercentEncoding(symbol)) + u'/';
}

bool ordersCountLineStopped()
{
    // Compares the panel's text with the stopped marker. UpdateOrdersCountText overwrites that
    // same text, so a written count line reads as not stopped.
    return MainStatus.read([](const MainStatusTexts& t) { return t.RECurrentOrdersCount; }) == OrdersCountStopped;
}

// Any button but the left opens the chart. A left click opens the full pair window only when the
// bot is not running and the count line also shows the stopped text; in every other case it goes
// to the fly editor. A hook that is not installed makes the click do nothing.
void FormGenerateCurrentTradePriceMouseDown(const QString& pair, bool leftButton)
{
    if (!leftButton) {
        openWebAddress(chartPageAddress(pair));
        return;
    }
    const CurrentPriceWindowHooks hooks = g_hooks.get();
    if (BotRunning.load() || !ordersCountLineStopped()) {
        if (hooks.openFlyEditor)
            hooks.openFlyEditor(pair);
    } else if (hooks.openPairWindow) {
        hooks.openPairWindow(pair);
    }
}

void updateCurrentPriceTextBody(const QString& pair, const QString& exchange)
{
    // Leaves before anything is written, so a pair outside the trade list neither changes the
    // panel nor becomes the pair that followPanelPairOrders keeps up to date.
    if (!inTradeList(pair))
        return;
    // One pair's deposits: inside a refresh's scope they are read key by key unless held already, not every pair's
    // set again after each write of the deposits. The order counts below are kept set-wise while the orders stand.
    std::optional<accessor::HeldRowsOnly> onePair(std::in_place);
    PriceBoard& board = priceBoard();
    const QString row = PriceBoard::rowName(pair);
    const QString buy = board.caption(row + QStringLiteral("buy")).replace(u',', u'.');
    const QString sell = board.caption(row + QStringLiteral("sell")).replace(u',', u'.');
    const QString priceLine = pair + u' ' + buy + QStringLiteral(" | ") + sell;
    // Positions of the two coloured prices within priceLine. For "BTC/USD" with two captions of 6
    // characters the buy price starts at 7 + 1 = 8 and the sell price at 8 + 6 + 3 = 17, the 3
    // being the length of " | ". They must follow any change to how the line is put together.
    const int buyStart = static_cast<int>(pair.size() + 1);
    const int sellStart = static_cast<int>(buyStart + buy.size() + 3);

    const QString quote = quoteOf(pair);
    const QString released = amountText(GetDepoReleased(pair, exchange));
    const QString depo = GetDepo(pair, exchange);
    std::optional<QString> limit;
    // A fixed deposit is itself the limit; at "0" the limit is a percentage, shown with the amount
    // it comes to.
    if (depo != u"0") {
        limit = pair + InOrders + released + u' ' + quote + QStringLiteral(" [лимит ") + depo + u' ' + quote + u']';
    } else {
        const QString type = GetConfValue(Core, key::ProcentDepoType, u"Fiks");
        const QString opening = type == u"All"    ? QStringLiteral(" [лимит на ордер ")
                                : type == u"Fiks" ? QStringLiteral(" [фикс лимит ")
                                                  : QString();
        if (!opening.isEmpty())
            limit = pair + InOrders + released + u' ' + quote + opening + GetDepoProcent(pair, exchange) +
                    QStringLiteral("% (") + GetDepoProcentFiks(pair, exchange) + u' ' + quote + QStringLiteral(")]");
    }
    onePair.reset();
    const qint64 buyColour = exchangeColour(exchange, colours::Side::Buy);
    const qint64 sellColour = exchangeColour(exchange, colours::Side::Sell);
    // Remembered so that a later change in this pair's orders can refresh the panel without a new
    // click.
    g_panelPair.set({pair, exchange});
    MainStatus.write([&](MainStatusTexts& t) {
        t.RECurrentPriceSellValPair = priceLine;
        t.RECurrentPriceSellValPairParts = {{buyStart, static_cast<int>(buy.size()), buyColour},
                                            {sellStart, static_cast<int>(sell.size()), sellColour}};
        if (limit)
            t.lblInCountOrdersLimit = *limit;
    });

    if (!FormSeveralPairVisible.load()) {
        const QString label = MainStatus.read([](const MainStatusTexts& t) { return t.lblInCountOrdersLimit; });
        QString line = label;
        // Swaps the pair's name and its "в ордерах" for the marker text, as the hint already
        // belongs to that pair's row. The result begins the way hintWithoutInOrders expects on the
        // next refresh.
        line.replace(pair + InOrders, InOrdersLine);
        board.update(row, [&](PriceBoard::Cell& c) {
            // The old line goes first in either case; the new one is added only while the cell is
            // not hovered.
            c.hint = hintWithoutInOrders(c.hint);
            if (!c.hovered)
                c.hint += u'\r' + line;
        });
    }
    UpdateOrdersCountText(GetCountOrdersBirzaBD(pair, QStringLiteral("buy"), exchange),
                          GetCountOrdersBirzaBD(pair, QStringLiteral("sell"), exchange), pair, exchange);
}

// An empty list stands for all pairs. The panel is refreshed only if its pair is among those
// given, its exchange matches and its count line still belongs to that pair.
void followPanelPairOrders(const QStringList& pairs, const QString& exchange)
{
    const PanelPair panel = g_panelPair.get();
    if (panel.pair.isEmpty() || panel.exchange != exchange || (!pairs.isEmpty() && !pairs.contains(panel.pair)))
        return;
    // The line of a stopped bot, or one written for another pair since, stays as it is.
    const QString line = MainStatus.read([](const MainStatusTexts& t) { return t.RECurrentOrdersCount; });
    // Relies on the exact beginning that UpdateOrdersCountText gives the line, pair plus " buy (".
    // If that format changes, this test fails and the panel stops following its orders.
    if (!line.startsWith(panel.pair + QStringLiteral(" buy (")))
        return;
    UpdateCurrentPriceText(panel.pair, panel.exchange);
}

// An empty pair gives the line a general label instead of a name; followPanelPairOrders then
// leaves it alone, as it does not begin with the panel's pair.
void UpdateOrdersCountText(int buyCount, int sellCount, const QString& pair, const QString& exchange)
{
    const QString line = (pair.isEmpty() ? QStringLiteral("Кол-во ордеров") : pair) + QStringLiteral(" buy (") +
                         QString::number(buyCount) + QStringLiteral(") | sell (") + QString::number(sellCount) + u')';
    // The parts are measured on the finished line and stored with it in one write, so the offsets
    // belong to the text they colour.
    QList<MainStatusTexts::ColouredPart> parts;
    colourPart(parts, line, QStringLiteral("buy ("), exchangeColour(exchange, colours::Side::Buy));
    colourPart(parts, line, QStringLiteral("sell ("), exchangeColour(exchange, colours::Side::Sell));
    MainStatus.write([&](MainStatusTexts& t) {
        t.RECurrentOrdersCount = line;
        t.RECurrentOrdersCountParts = parts;
    });
}

void installCurrentPriceWindow()
{
    // Connects the generator hook to buildCurrentPriceRows, so this has to run before the first
    // board is to be built through that hook.
    setGenerateCurrentPriceValPairHook(&buildCurrentPriceRows);
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("OpenPairWindow", [] { return static_cast<bool>(g_hooks.get().openPairWindow); }) &&
    hookroll::enrol("OpenFlyEditor", [] { return static_cast<bool>(g_hooks.get().openFlyEditor); });

} // namespace
