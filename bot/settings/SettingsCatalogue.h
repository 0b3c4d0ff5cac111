#pragma once
// The keys of conf.conf that the settings window shows, with the default it applies when a key is missing, the
// form of the stored text and the control that shows it. Constant data; the readers below go to the file on every
// call (no cache), so a value saved anywhere counts at the next read. Any thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>
#include <QtCore/qstringview.h>

#include <span>

namespace settingscatalogue {

// How a value is stored: "true"/"false"; decimal whole number; fraction with "." (edits take "," or "."); colour as
// the decimal 0x00BBGGRR; free text (combo texts and choices included).
enum class Form { Switch, Whole, Fraction, Colour, Text };

struct Entry
{
    QStringView section;
    QStringView key;
    QStringView defaultValue;
    Form form;
    QStringView control; // the settings window's control; empty for a key no control shows
    // The default is the text of core::GetFreeSpaceConst(), a value of the shared library.
    bool defaultIsFreeSpaceConst = false;
};

// Every fixed key, in the order of the settings window's tables (the per-exchange keys are below).
std::span<const Entry> entries();
// The entry of a key (names compared without regard to case, as the file does); nullptr for a key not catalogued.
const Entry* find(QStringView section, QStringView key);
// The text applied when the key is missing.
QString defaultText(const Entry& entry);

// The hosts offered for [core] API_YOBIT, the first being its default.
std::span<const QStringView> yobitApiHosts();

// Readers of catalogued keys, each with the catalogue's default. An uncatalogued key is a program error:
// std::invalid_argument, never a guessed default.
QString value(QStringView section, QStringView key);
// On only for the exact text "true" (blanks around a value are not part of it).
bool isOn(QStringView section, QStringView key);
// numbers::NumberFormatError for a text that is no whole number or no fraction, as any conversion of a setting.
qint64 wholeNumber(QStringView section, QStringView key);
double fraction(QStringView section, QStringView key);
// The whole number of a key for a window to show: a text that is no whole number gives the catalogue default, with
// one log line per key and run, so that a window still loads every control. The second form takes a text already
// read (a key read with another default).
qint64 shownWholeNumber(QStringView section, QStringView key);
qint64 shownWholeNumber(QStringView section, QStringView key, const QString& text);
// A [core] colour key's decimal value; a text that is no whole number gives the default (colours::colourSetting).
qint64 colour(QStringView key);

// ------------------------------------------------------------------ per-exchange keys of [core]

// Key = prefix + the exchange name (EXMO, BINANCE, YOBIT, HITBTC, KUNA). The window reads and writes only the
// active exchange's keys.
enum class ExchangeKey { LogColorBuy, LogColorSell, Fee, MyBalanceView, MyBalanceViewComma };

QString exchangeKey(ExchangeKey key, QStringView exchange);
// The colour defaults are the log's (colours::exchangeColourDefault), the fee and balance defaults the activation's.
QString exchangeDefault(ExchangeKey key, const QString& exchange);
Form exchangeForm(ExchangeKey key);
// The control: the colour labels are shared by the exchanges ("lblBuyColor"); the fee edit and the decimals
// are named per exchange ("edtFee_EXMO", "SPEditBalanceComma_EXMO"); the currency choice is a radio button per
// currency, see balanceRadioName.
QString exchangeControl(ExchangeKey key, QStringView exchange);
QString exchangeValue(ExchangeKey key, const QString& exchange);
// A whole-number or colour key of the exchange as shownWholeNumber reads it.
qint64 shownExchangeNumber(ExchangeKey key, const QString& exchange);

// The currencies offered for MyBalanceView_<exchange>, in list order, and the radio button of one of them
// ("RBMyBalance_EXMO_USDT").
QStringList balanceCurrencies(const QString& exchange);
QString balanceRadioName(QStringView exchange, QStringView currency);

} // namespace settingscatalogue
