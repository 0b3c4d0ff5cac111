#pragma once
// The texts of the main window that threads write: the status bar, the status labels of the trading run, the total
// balance, the new-version label and its download gauge, the two clocks. The window shows them and never writes
// them; engine code writes them here instead of touching widgets.
// Any thread: MainStatus is a Watched value (one mutex, a revision).

#include <QList>
#include <QString>
#include <array>

#include "services/Watched.h"

struct MainStatusTexts
{
    // A part of a one-line text drawn in its own colour (a decimal colour number).
    struct ColouredPart
    {
        int start = 0;
        int length = 0;
        qint64 colour = 0;

        friend bool operator==(const ColouredPart&, const ColouredPart&) = default;
    };

    static constexpr int PanelCount = 8;
    // The status bar panels: connection state, "Онлайн", backup, ping, database records, memory, web server,
    // working time.
    std::array<QString, PanelCount> panels{QStringLiteral("OFFLINE"),
                                           QStringLiteral("Онлайн"),
                                           QStringLiteral("Статус резервной копии"),
                                           QStringLiteral("Ping"),
                                           QStringLiteral("Записей в БД"),
                                           QStringLiteral("Память"),
                                           QStringLiteral("Web сервер: OFF"),
                                           QStringLiteral("Время работы")};
    QString lblSpeedValPair = QStringLiteral("Время обработки: ");
    QString lblSpeedValPairHint;
    QString lblSpeedDynamicPrice;
    QString RECurrentPriceSellValPair;
    QList<ColouredPart> RECurrentPriceSellValPairParts;
    QString RECurrentOrdersCount;
    QList<ColouredPart> RECurrentOrdersCountParts;
    QString lblInCountOrdersLimit;
    QString lblMyBalanceAll = QStringLiteral("Баланс биржи");
    QString lblMyBalanceAllHint = QStringLiteral("Показать окно с балансом (биржи)");
    bool lblNewVersionVisible = false;
    // The blink of the new-version label: light green background when set, the button face otherwise.
    bool lblNewVersionHighlight = false;
    QString lblNewVersion = QStringLiteral("доступна новая версия");
    // ProgressBarNewVersion: the expected bytes and the bytes so far.
    qint64 ProgressBarNewVersionMaximum = 100;
    qint64 ProgressBarNewVersionPosition = 0;
    // Shown while the automatic update downloads; hidden at creation and after a failed download.
    bool ProgressBarNewVersionVisible = false;
    QString STTimeServer = QStringLiteral("Время биржи:");
    QString STTimeHome = QStringLiteral("Время бота:");
    // Which of the two buttons the main window shows: btnStop while the bot works (Start, the trading run), btnStart
    // once it has stopped (Stop, the trading thread's stopped state, a refused start).
    bool btnStopVisible = false;
};

extern Watched<MainStatusTexts> MainStatus;
