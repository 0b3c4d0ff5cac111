#include "trading/openorders/BalanceView.h"

#include "database/accessors/PriceAccessors.h"
#include "exchanges/ApiResend.h"
#include "exchanges/PairTables.h"
#include "exchanges/orders/AccountRequests.h"
#include "exchanges/orders/BalanceParsers.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/OpenOrdersParsing.h"

#include <QtCore/qfileinfo.h>

#include <algorithm>
#include <array>

namespace {

using Row = UiBridge::BalanceRow;

// The rows of the last build, with where each stands now.
Guarded<QList<Row>> g_rows;

// What the panel reads of each exchange: its account request and balance parser, and its open-order request where one
// request gives the orders of every pair.
struct ExchangeReads
{
    QStringView name;
    QString (*account)();
    void (*parseBalances)(const QString&);
    QString (*openOrders)();
};

const ExchangeReads Reads[] = {
    {u"EXMO", GetUserInfoEXMO, ParsingBalanceEXMO, GetUserOpenOrdersEXMO},
    {u"BINANCE", GetUserInfoBINANCE, ParsingBalanceBINANCE, GetUserOpenOrdersBINANCE},
    {u"YOBIT", GetUserInfoYOBIT, ParsingBalanceYOBIT, nullptr},
    {u"HITBTC", GetUserInfoHITBTC, ParsingBalanceHITBTC, GetUserOpenOrdersHITBTC},
    {u"KUNA", GetUserInfoKUNA, ParsingBalanceKUNA, nullptr},
};

const ExchangeReads* readsOf(const QString& exchange)
{
    for (const ExchangeReads& reads : Reads) {
        if (reads.name == exchange)
            return &reads;
    }
    return nullptr;
}

bool holdsFunds(const QString& amount)
{
    // An empty amount or one that is no number holds nothing.
    return numbers::tryParse(amount).value_or(0.0) > 0.0;
}

// ------------------------------------------------------------------ the first reading of balances and open orders

enum class Reading { Balances, OpenOrders };

bool autorunOff()
{
    return GetConfValue(conf::section::core, conf::key::autorun, u"false") == u"false";
}

// YoBit's long error answers are shortened for the question: up to the first "," and then up to " / ".
QString yobitQuestionText(QString text)
{
    constexpr qsizetype LongText = 100;
    if (text.size() <= LongText)
        return text;
    if (const qsizetype comma = text.indexOf(u','); comma >= 0)
        text.truncate(comma);
    if (const qsizetype slash = text.indexOf(QStringLiteral(" / ")); slash >= 0)
        text.truncate(slash);
    return text;
}

[[noreturn]] void endProgram()
{
    TerminateBot(balanceview::ExitBalanceUnavailable);
}

// "ОШИБКА API! Выполнить повторный запрос?" with the server's answer; No ends the program.
void askToGoOn(const QString& errorText)
{
    if (!uiBridge().askYesNo(QStringLiteral("ОШИБКА API! Выполнить повторный запрос?\rОтвет сервера: ") + errorText,
                             QStringLiteral("Ошибка данных"), UiBridge::Icon::Error))
        endProgram();
}

void countFailure(exchanges::CounterShare& counter)
{
    if (counter.add() >= CountRepeatAPI)
        endProgram();
}

// What follows the resend line of a failed read; false when a stop ended the pause.
bool afterFailedRead(const ExchangeReads& reads, Reading reading, const QString& errorText, const http::StopTest& stop,
                     exchanges::CounterShare& counter)
{
    UiBridge& ui = uiBridge();
    const bool startup = ui.startupWindowVisible();
    const bool ask = autorunOff();
    if (reading == Reading::OpenOrders) {
        if (!http::pauseFor(http::Wait::SpeedDelay, stop))
            return false;
        if (ask)
            askToGoOn(errorText);
        // Outside start-up the resends are counted with autorun on too, so a dead exchange cannot hold the window.
        if (ask || !startup)
            countFailure(counter);
        return true;
    }
    if (startup) {
        // The exchange's refusal of the signature or the key, by its documented code or words in its error member.
        if (exchanges::refusalOf(errorText).kind == exchanges::RefusalKind::Key) {
            if (!ui.askYesNo(QStringLiteral("Некорректная настройка API\rОтвет сервера: ") + errorText +
                                 QStringLiteral("\r\rХотите заного настроить API?"),
                             QStringLiteral("Ошибка данных"), UiBridge::Icon::Question))
                endProgram();
            ShowApiSettingsWindow();
            return true;
        }
        if (ask)
            askToGoOn(reads.name == u"YOBIT" ? yobitQuestionText(errorText) : errorText);
        return http::pauseFor(http::Wait::SpeedDelay, stop);
    }
    if (ask)
        askToGoOn(errorText);
    // With autorun on the failure is paused and counted as after a Yes, never resent at once without end.
    if (!http::pauseFor(http::Wait::SpeedDelay, stop))
        return false;
    countFailure(counter);
    return true;
}

// Sends the request and hands its answer to the reader until a pass leaves this thread's RequestError clear.
void readUntilArrived(const ExchangeReads& reads, Reading reading, const std::function<void()>& pass)
{
    exchanges::CounterShare counter(CountErrorAPI);
    exchanges::ResendLoop loop;
    loop.pass = [&pass] { return exchanges::ownReadPass(pass); };
    loop.counter = &CountErrorAPI;
    loop.errorStyleLine = true;
    loop.stop = http::stopWhenBotStops(true);
    // The loops run on the window thread: their pauses keep its events flowing.
    const http::StopTest stop = http::processingEvents(loop.stop);
    loop.onFailure = [&reads, reading, stop, &counter](const exchanges::PassOutcome& failed) {
        return afterFailedRead(reads, reading, failed.errorText, stop, counter);
    };
    // The loop's success has cleared the counter already.
    if (exchanges::resendApi(loop))
        counter.succeed(false);
}

} // namespace

// A code that would leave the icon folder gets the picture for a missing icon.
QString balanceview::iconFile(const QString& currency)
{
    const QString folder = BotPath.get() + QStringLiteral("icons/");
    const bool plainName = !currency.isEmpty() && !currency.contains(u'/') && !currency.contains(u'\\') &&
                           !currency.contains(QStringLiteral(".."));
    const QString own = folder + currency + QStringLiteral(".png");
    if (plainName && QFileInfo::exists(own))
        return own;
    return folder + QStringLiteral("NO_ICON.png");
}

void GenerateFormViewBalance(const QString& exchange)
{
    UiBridge& ui = uiBridge();
    const int count = GetCountCriptoValuta(exchange);
    const QStringList currencies = ArrayCriptovaluta.get();
    // The table and the loaded list may disagree after a failed load: only currencies that are there get rows.
    const int n = std::min(count, int(currencies.size()));
    const bool icons = ui.balanceIconShown();
    QList<Row> rows;
    QList<BalanceStore::Entry> amounts;
    rows.reserve(n);
    amounts.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (ui.startupWindowVisible())
            ui.showStartupStep(QStringLiteral("Инициализация биржи ") + exchange +
                               QStringLiteral(" (создание окна баланса ") + QString::number(i + 1) +
                               QStringLiteral(" из ") + QString::number(count) + QStringLiteral(") ..."));
        const QString& currency = currencies.at(i);
        rows.append({currency, icons ? balanceview::iconFile(currency) : QString(), balanceview::rowTop(i), true});
        amounts.append({currency, QStringLiteral("0"), QStringLiteral("0")});
    }
    ViewBalanceStore.clear();
    ViewBalanceStore.setAll(amounts);
    g_rows.set(rows);
    ui.rebuildBalanceRows(rows);

    const ExchangeReads* reads = readsOf(exchange);
    if (!reads)
        return;
    readUntilArrived(*reads, Reading::Balances, [reads] { reads->parseBalances(reads->account()); });
    if (reads->openOrders)
        readUntilArrived(*reads, Reading::OpenOrders,
                         [reads, &exchange] { ParsingUserOpenOrders(reads->openOrders(), exchange, false); });
}

void NoVisibleNullBalance()
{
    const QString caption = QStringLiteral("Текущий баланс (") + ActiveBirzaName.get() + u')';
    const bool hideEmpty = GetConfValue(conf::section::core, conf::key::NoVisibleNullBalance, u"false") == u"true";
    const QList<BalanceStore::Entry> amounts = ViewBalanceStore.snapshot();
    const auto funded = [&amounts](const QString& currency) {
        const auto entry = std::find_if(amounts.begin(), amounts.end(), [&](const BalanceStore::Entry& e) {
            return e.currency.compare(currency, Qt::CaseInsensitive) == 0;
        });
        return entry != amounts.end() && (holdsFunds(entry->balance) || holdsFunds(entry->order));
    };
    int lastTop = balanceview::rowTop(0);
    const QList<Row> rows = g_rows.with([&](QList<Row>& built) {
        int shown = 0;
        for (Row& row : built) {
            row.visible = !hideEmpty || funded(row.currency);
            if (!row.visible)
                continue;
            row.top = balanceview::rowTop(shown++);
            lastTop = row.top;
        }
        return built;
    });
    UiBridge& ui = uiBridge();
    ui.layoutBalanceRows(caption, rows);
    FitFormViewBalanceHeight(lastTop);
}

bool balanceRowVisible(const QString& currency)
{
    return g_rows.with([&](const QList<Row>& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
            return row.visible && row.currency.compare(currency, Qt::CaseInsensitive) == 0;
        });
    });
}

void FitFormViewBalanceHeight(int top)
{
    constexpr int ScrollBoxMargin = 20;
    constexpr int ClientMargin = 60;
    constexpr int MaxClientHeight = 550;
    if (top <= balanceview::MaxScrollBoxHeight)
        uiBridge().setBalanceWindowHeights(top + ScrollBoxMargin, top + ClientMargin);
    else
        uiBridge().setBalanceWindowHeights(balanceview::MaxScrollBoxHeight, MaxClientHeight);
}
