#pragma once
// The start-up sequence of the program, run once on the window thread after the main window's first show: the
// refusals of an unusable environment, the preparation of the globals, the numbered steps on the start-up window,
// the final check of the collected failures and the completion that leaves the main window ready.
// The routine only decides and reports; its caller ends the program on a refusal, so tests read the answer.
// Window thread; the calls into other parts sit in Routines (the real ones by default, fakes in tests). The window
// side runs the routines that ask the network off the window thread (windowRoutines), so the windows keep painting.

#include <QString>
#include <QStringList>
#include <functional>

#include "services/StartupSteps.h"

namespace startup {

// What the start-up window shows before step 1.
struct Preparation
{
    QString version;
    QString build;
    QString connectedBirza; // "подключенные биржи: " + the exchanges
    bool emulation = false;
    bool newYear = false;
};

// The calls of the sequence into other parts of the program. realRoutines() fills the engine's members; the window
// side fills the window members (empty ones do nothing); tests replace what they fake.
struct Routines
{
    // Preparation.
    std::function<bool()> adminRights;    // write access to the program folder
    std::function<void()> checkFolder;    // ends the program on a folder it cannot use
    std::function<void()> checkFreeSpace; // tells the user of a disk at the free-space threshold
    std::function<bool(const QString& exeName)> processRunning;
    std::function<void()> initGlobals; // ticker address, endpoints, data module bindings
    // Steps 1 to 4.
    std::function<void()> internetConnected; // sets HomeForm.InetConnected and RequestError
    std::function<QString()> dateText;       // the current date-time as the program writes it
    std::function<bool()> codecUsable;       // the program's own code page (windows-1251) works
    std::function<bool()> separatorUsable;   // numbers are written with a point
    std::function<void()> loadServiceSettings;
    std::function<void()> checkVersion; // ends the program on an unsupported build
    std::function<void()> heartbeat;
    std::function<MonitorStart(const QString& exeName)> startMonitor;
    // Steps 9 to 11.
    std::function<qint64()> databaseSizeMb;
    std::function<bool(const QString& mode)> compress; // "backup" or "restore"
    std::function<void()> rebuild;
    std::function<bool()> gfixPresent;
    std::function<bool()> sweepDue; // the detached database's header calls for a sweep (or cannot be read)
    std::function<bool()> sweep;
    std::function<bool()> connectDatabase; // DBASELOCAL_BD to TRADEBD.FDB; false when refused
    std::function<void()> databaseUpkeep;  // columns (with their reconnect), backup state
    QString osVersionText;                 // empty: asked when the version line is written
    // Steps 12 to 15.
    std::function<void()> syncSchema;
    std::function<QString()> activeBirza; // "Нет" when none is enabled
    std::function<void(const QString& birza)> settingsView;
    std::function<QString(const QString& birza)> apiKey;
    std::function<QString(const QString& birza)> apiSecret;
    std::function<bool(const QString& birza)> provider;
    std::function<bool()> checkIcons;
    // Step 19.
    std::function<void(const QString& birza)> updatePairs;
    std::function<void(const QString& birza)> activate;     // marks steps 16 to 18; ends the program itself
    std::function<void(const QString& birza)> readBalances; // leaves RequestError for the loop
    std::function<QString(const QString& birza, const QString& pair)> openOrders;
    std::function<void(const QString& answer, const QString& birza)> parseOpenOrders;
    // Completion.
    std::function<void()> backupCreate; // with its wait window
    std::function<void()> clearStatusBarOffline;
    std::function<void(const QString& currency, const QString& birza)> balanceAll;
    std::function<void()> audioInit;
    std::function<bool()> autorunEntryExists;

    // Window side (the main window's thread).
    std::function<void(const Preparation&)> showStartupWindow;
    std::function<void(const QString& coin)> loadIconBalance;
    std::function<void(int width, int height)> resizeHome;
    std::function<void()> stayOnTop;
    std::function<void()> initOpenOrdersSortCombo;
    std::function<void(bool corner)> showCurrentPrice; // the window in the corner, else its button
    std::function<void()> showErrorGuide;              // TFormWebFAQ with the first-start errors, modal
    std::function<void()> closeStartupWindow;
};

Routines realRoutines();

struct Outcome
{
    bool ready = false;
    QStringList errors; // StartErrorList as it stood at the final check
};

// The whole sequence. Refusals have shown their box and written their line; the caller ends the program with
// status 1 unless `ready`.
Outcome runSequence(const Routines& routines);

// The single-copy lock "Korvex" in the per-user lock folder: one try, no wait. True when this process holds it
// (from then on until the process ends or releaseSingleCopyLock()).
bool takeSingleCopyLock();
// Tests: gives the lock back.
void releaseSingleCopyLock();
// The path of the lock file: "Korvex" in the per-user lock folder, or in the folder tests set (empty: the default).
QString singleCopyLockPath();
void setSingleCopyLockFolder(const QString& folder);

// The end of a refused start-up: the hard stop with status 1. A ready one returns.
void finishStartup(const Outcome& outcome);

} // namespace startup
