#pragma once
// The one failure path of every database routine: the fatal damaged-record check, the summary (a log line, a
// message box for window routines, or the pump log), the detail line, and the rollback: retaining for a
// read-committed transaction, a full one otherwise, so that the pair's next routine starts a fresh snapshot. The
// routine then returns its empty result (empty text, false, 0, empty list). Any thread: runs on the thread of the
// failing routine, which holds its transaction's lock.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <exception>
#include <functional>
#include <optional>

namespace fb {
class Transaction;
}

// How a routine reports its failure.
enum class DbReport {
    Log,            // summary through AddLog, detail through WriteLogHTML
    DetailOnly,     // no summary line
    MessageBox,     // summary as a message box "Ошибка" (routines that serve a window)
    Silent,         // nothing logged
    PumpLog,        // AddLogPump and WriteLogPumpHTML
    PumpDetailOnly, // WriteLogPumpHTML only
};

struct DbFailureSite
{
    QString tag{};       // "функция: GetX" or "процедура: X": see functionTag, procedureTag
    QString statement{}; // the statement's lines joined by CR LF, parameters not substituted
    DbReport report = DbReport::Log;
    QString threadName{}; // pump reports: put in front of both lines with `separator`
    QString separator = QStringLiteral(" ");
    // The routine's own message, logged after the damaged-record check and before the summary; `ownOutside`
    // holds its outside fragments (%1 ..).
    QString ownMessage{};
    QStringList ownOutside{};
    // The separator goes in front of both lines also when threadName is empty (". ВНУТРЕННЯЯ ОШИБКА: ").
    bool separatorWithoutName = false;
    // A second report written after the first (one damaged-record check, one rollback), with its own thread name
    // in front: some routines report one failure to both logs.
    struct Second
    {
        DbReport report = DbReport::Log;
        QString threadName{};
        QString separator = QStringLiteral(" ");
    };
    std::optional<Second> second{};
    // A message-box report sets the cursor back to the arrow before the box.
    bool restoreCursor = false;
    // Runs after the detail line when the repair question is about to end the program: a routine's last line.
    std::function<void()> beforeQuestion{};
    // The style word of the detail line when it is not the error style (a few pump routines write theirs so).
    QString detailStyle{};
};

QString functionTag(QStringView routine);  // "функция: " + routine
QString procedureTag(QStringView routine); // "процедура: " + routine

// The message of a caught exception: the engine's text for fb::Error, what() as UTF-8 otherwise.
QString databaseErrorText(const std::exception& error);

// The standard path. `transaction` may be null (nothing to roll back). Never throws: a log writer's or the
// rollback's own failure is dropped, and the rollback runs whatever the writers did.
void handleDatabaseError(const QString& errorText, const DbFailureSite& site, fb::Transaction* transaction);

// Ends the program when the error is a damaged record (the engine's text contains "continue after bugcheck") and
// the repair tools are present: asks whether to start the outside repair program, starts it unless the answer is
// No, and stops the program with a non-zero status. Otherwise returns. `beforeQuestion` runs first in that branch
// only, so the failure leaves its detail line in the log before the program ends.
void CheckBDErrorRepair(const QString& errorText, const std::function<void()>& beforeQuestion = {});

// The Firebird command-line tool of that name ("gfix", "gbak", "fbstat"): in the folder of the setting
// [core] FirebirdToolsFolder when it is set, else on the PATH. Empty when there is none.
QString firebirdToolPath(QStringView tool);
// "The Firebird repair tool is present": gfix is found as above.
bool firebirdToolPresent();
