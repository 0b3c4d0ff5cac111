#pragma once
// Which exchange is the active one in TRADEBD.FDB of the program folder (BIRZA.ENABLEDBIRZA "Да"), changed while
// bot is not running. Main thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <memory>
#include <optional>

namespace ostrelle {

struct Notice
{
    QString text;
    QString caption;
    bool error = true; // error icon, else information
};

struct Opening
{
    std::optional<Notice> notice;
    // Set when the tool must end after the notice: the process's exit code (never 0: it did not do its work).
    std::optional<int> exitCode;
    QStringList exchanges; // the rows of BIRZA, as the database gives them
    QString active;        // the one enabled ("Да"); empty when none is
};

class ExchangeSwitch
{
public:
    ExchangeSwitch();
    ~ExchangeSwitch();
    ExchangeSwitch(const ExchangeSwitch&) = delete;
    ExchangeSwitch& operator=(const ExchangeSwitch&) = delete;

    // The checks at opening, in order: bot not running, the database file present, the connection, every exchange
    // loaded; then the exchange names.
    Opening open();

    // Makes `exchange` the one active exchange: both updates in one transaction, so a failure keeps the old one.
    // An empty choice changes nothing.
    Notice switchTo(const QString& exchange);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ostrelle
