#pragma once
// The main and pump HTML day logs. Any thread may write: a line is queued and the log's own thread writes it.
//
// `text` is the program's own text: its markup (<b> pairs, links, "<hr>") is written as it is. Texts from outside
// the program (exchange answers, messenger replies, database engine messages, addresses) never go into `text`:
// they are passed in `outside` and stand in `text` as %1 .. %9, each replaced by its fragment HTML-escaped (its
// line breaks as blanks), so an outside text can never add markup or a line to a log page. The replacement is one
// pass: a "%2" inside a fragment stays as it is, and so does a %n that has no fragment. Keyword rules see the text
// with the fragments in place; the critical-error check (a main-log line naming ".dll" or "bot.exe") looks at the
// program's own text only.

#include <QString>
#include <QStringList>

// Style names the writers take.
namespace logstyle {
inline constexpr QStringView Plain = u"обычный";
inline constexpr QStringView Buy = u"покупка";
inline constexpr QStringView Sell = u"продажа";
inline constexpr QStringView BuyLimit = u"ограничение покупки";
inline constexpr QStringView Error = u"ошибка";
inline constexpr QStringView Freeze = u"заморозка";
inline constexpr QStringView StopLoss = u"stoploss";
inline constexpr QStringView TrailingStop = u"trailingstop";
inline constexpr QStringView PairSkipped = u"пропуск пары";
} // namespace logstyle

// Write one styled line at the top of today's main or pump log file.
void WriteLogHTML(const QString& text, QStringView style, const QStringList& outside = {});
void WriteLogPumpHTML(const QString& text, QStringView style, const QStringList& outside = {});

// Lines are written to their day files by the log's own thread, gathered for up to 100 ms (the on-screen lists and
// LastLogValue take each line at once). flushLogs waits until every line logged before the call is in its file or
// could not be written; false when one could not. Stop, every deliberate end of the program and tests call it.
bool flushLogs();

// Log one line, the style chosen by keywords in the text. AddLog never throws.
void AddLog(const QString& text, const QStringList& outside = {});
void AddLogPump(const QString& text, const QStringList& outside = {});

// The same lines for the main log file only, kept out of the main window's log view: LogViewOn is cleared around the
// write and set again after it (the flag is program-wide, so another thread's line meanwhile also stays off the view).
void WriteLogHTMLFileOnly(const QString& text, QStringView style, const QStringList& outside = {});
void AddLogFileOnly(const QString& text, const QStringList& outside = {});
