#include "exchanges/orders/BalanceParsers.h"

#include "exchanges/AnswerJson.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"

#include <QtCore/qmap.h>

#include <atomic>
#include <optional>

namespace {

using exchanges::json::Node;
using Entries = QList<BalanceStore::Entry>;

constexpr QStringView Zero = u"0";

// Nothing is parsed after this thread's own account request failed; another thread's failure does not count.
bool skipped()
{
    return RequestError.ownLast();
}

// `text` makes the line's text only when the debug log is on: an account answer can be tens of kilobytes.
template <typename Text> void debugLine(QStringView parser, Text&& text)
{
    if (GetConfValue(conf::section::deb, conf::key::enabled, u"false") == u"true")
        AddLog(parser.toString() + QStringLiteral(" - %1"), {text()});
}

// An answer of the exchange without its readable balances member is skipped with one line, not one a pass: the next
// line comes after an answer was read again. An empty answer (a failed request) tells nothing and says nothing.
class SkipNote
{
public:
    explicit SkipNote(QStringView member) : m_member(member) {}
    void skipped(const QString& answer)
    {
        if (!answer.isEmpty() && !m_said.exchange(true))
            AddLog(QStringLiteral("ОШИБКА API! Баланс не обновлен: в ответе биржи нет читаемого поля \"%1\""),
                   {m_member.toString()});
    }
    void read() { m_said = false; }

private:
    QStringView m_member;
    std::atomic<bool> m_said{false};
};

// Writes the entries of the currencies the store holds, keeping each one's own spelling, in one step.
void write(const Entries& entries)
{
    ViewBalanceStore.setHeld(entries);
    if (BotRunning)
        HomeForm.OnlineStatus = true;
}

// The text from the first occurrence of the quoted key on (what the debug line shows).
QString fromKey(const QString& answer, QStringView key)
{
    const qsizetype at = answer.indexOf(u'"' + key.toString() + u'"');
    return at < 0 ? QString() : answer.mid(at);
}

// The amount as received when it is not zero, otherwise "0"; none when it is no number.
std::optional<QString> nonZeroOrZero(const QString& text)
{
    const std::optional<double> value = numbers::tryParse(text);
    if (!value)
        return std::nullopt;
    return *value == 0 ? Zero.toString() : text;
}

// Both amounts with 8 decimals when either is not zero, otherwise both "0"; none when one is no number.
std::optional<std::pair<QString, QString>> eightDecimals(const QString& free, const QString& locked, bool nonZero)
{
    if (!numbers::tryParse(free) || !numbers::tryParse(locked))
        return std::nullopt;
    if (!nonZero)
        return std::pair{Zero.toString(), Zero.toString()};
    return std::pair{FormatFloatComma(free, 8), FormatFloatComma(locked, 8)};
}

} // namespace

QString FormatFloatComma(const QString& text, int digits)
{
    QString dotted = text;
    dotted.replace(u',', u'.');
    if (digits < 0 || digits > 8)
        return dotted;
    const double value = numbers::parse(dotted);
    if (value == 0)
        return Zero.toString();
    QString pattern = QStringLiteral("0");
    if (digits > 0)
        pattern += u'.' + QString(digits, u'0');
    return numbers::format(value, pattern);
}

void ParsingBalanceEXMO(const QString& answer)
{
    if (skipped())
        return;
    debugLine(u"ParsingBalanceEXMO", [&] { return answer; });
    if (answer.contains(u"ОШИБКА")) {
        HomeForm.OnlineStatus = false;
        AddLog(QStringLiteral("%1"), {answer});
        return;
    }
    // An empty answer (left by a nonce error) says nothing about the balances.
    const std::optional<Node> root = exchanges::json::parse(answer);
    const Node* free = root ? root->find(u"balances") : nullptr;
    const Node* reserved = root ? root->find(u"reserved") : nullptr;
    static SkipNote note(u"balances");
    if (!free || !reserved || !free->isObject() || !reserved->isObject()) {
        note.skipped(answer);
        return;
    }
    note.read();
    const auto amount = [](const Node& object, const QString& currency) {
        const std::optional<QString> value = object.scalar(currency);
        return value && !value->isEmpty() ? *value : Zero.toString();
    };
    Entries entries;
    for (const QString& currency : ArrayCriptovaluta.get())
        entries.push_back({currency, amount(*free, currency), amount(*reserved, currency)});
    write(entries);
}

void ParsingBalanceBINANCE(const QString& answer)
{
    if (skipped())
        return;
    debugLine(u"ParsingBalanceBINANCE", [&] { return fromKey(answer, u"balances"); });
    // The entries of this thread's last answer: the account answer comes back unchanged until a balance moves, and
    // the same text gives the same entries, so only a changed text is read again. They are written every time.
    struct Read
    {
        QString answer;
        Entries entries;
    };
    thread_local std::optional<Read> last;
    if (!last || last->answer != answer) {
        last.reset();
        const std::optional<Node> root = exchanges::json::parse(answer);
        const Node* balances = root ? root->find(u"balances") : nullptr;
        static SkipNote note(u"balances");
        if (!balances || !balances->isArray()) {
            note.skipped(answer);
            return;
        }
        note.read();
        Entries entries;
        entries.reserve(qsizetype(balances->items.size()));
        for (const Node& record : balances->items) {
            const std::optional<QString> asset = record.scalar(u"asset");
            const std::optional<QString> free = record.scalar(u"free");
            const std::optional<QString> locked = record.scalar(u"locked");
            if (!asset || asset->isEmpty() || !free || !locked)
                continue;
            const std::optional<QString> freeText = nonZeroOrZero(*free);
            const std::optional<QString> lockedText = nonZeroOrZero(*locked);
            if (freeText && lockedText)
                entries.push_back({*asset, *freeText, *lockedText});
        }
        last = Read{answer, std::move(entries)};
    }
    write(last->entries);
}

void ParsingBalanceYOBIT(const QString& answer)
{
    if (skipped())
        return;
    debugLine(u"ParsingBalanceYOBIT", [&] { return fromKey(answer, u"funds"); });
    const std::optional<Node> root = exchanges::json::parse(answer);
    const Node* holder = !root ? nullptr : root->find(u"return") ? root->find(u"return") : &*root;
    const Node* funds = holder ? holder->find(u"funds") : nullptr;
    const Node* withOrders = holder ? holder->find(u"funds_incl_orders") : nullptr;
    static SkipNote note(u"funds");
    if (!funds || !funds->isObject()) {
        note.skipped(answer);
        return;
    }
    note.read();
    QMap<QString, BalanceStore::Entry> byCurrency;
    QStringList order;
    for (const exchanges::json::Member& member : funds->members) {
        const QString currency = member.key.toUpper();
        if (currency.isEmpty() || !member.value.isScalar() || !numbers::tryParse(member.value.text))
            continue;
        if (!byCurrency.contains(currency))
            order.push_back(currency);
        byCurrency[currency] = {currency, member.value.text, ViewBalanceStore.order(currency)};
    }
    if (withOrders && withOrders->isObject()) {
        for (const exchanges::json::Member& member : withOrders->members) {
            const QString currency = member.key.toUpper();
            const std::optional<double> total = numbers::tryParse(member.value.text);
            if (!member.value.isScalar() || member.value.text.isEmpty() || !total)
                continue;
            const QString balance =
                byCurrency.contains(currency) ? byCurrency[currency].balance : ViewBalanceStore.balance(currency);
            const std::optional<double> free = numbers::tryParse(balance);
            if (balance.isEmpty() || !free)
                continue;
            QString inOrders = numbers::format(*total - *free, u"0.00000000");
            if (inOrders == u"0.00000000")
                inOrders = Zero.toString();
            if (!byCurrency.contains(currency)) {
                order.push_back(currency);
                byCurrency[currency] = {currency, balance, {}};
            }
            byCurrency[currency].order = inOrders;
        }
    }
    Entries entries;
    for (const QString& currency : order) {
        BalanceStore::Entry entry = byCurrency[currency];
        // A currency without an orders member keeps its amount in orders.
        if (entry.order.isEmpty())
            entry.order = ViewBalanceStore.order(currency);
        entries.push_back(entry);
    }
    write(entries);
}

void ParsingBalanceHITBTC(const QString& answer)
{
    if (skipped())
        return;
    debugLine(u"ParsingBalanceHITBTC", [&] { return answer; });
    const std::optional<Node> root = exchanges::json::parse(answer);
    static SkipNote note(u"currency");
    if (!root || !root->isArray()) {
        note.skipped(answer);
        return;
    }
    note.read();
    Entries entries;
    for (const Node& record : root->items) {
        std::optional<QString> currency = record.scalar(u"currency");
        const std::optional<QString> available = record.scalar(u"available");
        const std::optional<QString> reserved = record.scalar(u"reserved");
        if (!currency || currency->isEmpty() || !available || !reserved)
            continue;
        // The program stores HitBTC's dollar as USDT.
        if (*currency == u"USD")
            currency = QStringLiteral("USDT");
        const auto amounts = eightDecimals(*available, *reserved, *available != Zero || *reserved != Zero);
        if (amounts)
            entries.push_back({*currency, amounts->first, amounts->second});
    }
    write(entries);
}

std::optional<double> FreeBalanceKUNA(const QString& answer, const QString& currency)
{
    const std::optional<Node> root = exchanges::json::parse(answer);
    const Node* accounts = root ? root->find(u"accounts") : nullptr;
    if (!accounts)
        return std::nullopt;
    for (const Node& record : accounts->items)
        if (record.scalar(u"currency").value_or(QString()).compare(currency, Qt::CaseInsensitive) == 0)
            return numbers::tryParse(record.scalar(u"balance").value_or(QString()));
    return std::nullopt;
}

void ParsingBalanceKUNA(const QString& answer)
{
    if (skipped())
        return;
    debugLine(u"ParsingBalanceKUNA", [&] { return answer; });
    const std::optional<Node> root = exchanges::json::parse(answer);
    const Node* accounts = !root ? nullptr : root->isArray() ? &*root : root->find(u"accounts");
    static SkipNote note(u"accounts");
    if (!accounts || !accounts->isArray()) {
        note.skipped(answer);
        return;
    }
    note.read();
    Entries entries;
    for (const Node& record : accounts->items) {
        const std::optional<QString> currency = record.scalar(u"currency");
        const std::optional<QString> balance = record.scalar(u"balance");
        const std::optional<QString> locked = record.scalar(u"locked");
        if (!currency || currency->isEmpty() || !balance || !locked)
            continue;
        const std::optional<double> free = numbers::tryParse(*balance);
        const std::optional<double> held = numbers::tryParse(*locked);
        if (!free || !held)
            continue;
        if (const auto amounts = eightDecimals(*balance, *locked, *free != 0 || *held != 0))
            entries.push_back({currency->toUpper(), amounts->first, amounts->second});
    }
    write(entries);
}
