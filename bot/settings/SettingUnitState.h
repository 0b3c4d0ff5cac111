#pragma once
// The settings window's own fields that other parts read or set (the log styles and sound files, the first loading,
// the touched first-trailing-stop controls, the BNB windows' switches, the exchange dialog's report), the link
// addresses of its labels and support menu, and the closing's exchange re-initialisation.
// Any thread: each field is an atomic or sits behind its own lock; the closing runs on the window thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringview.h>

#include <atomic>
#include <functional>
#include <span>

#include "services/Guarded.h"
#include "services/views/Colours.h"

struct SettingUnitFields
{
    // Text-style code 0..7 of each log kind.
    std::atomic<quint32> StyleBuy{0};
    std::atomic<quint32> StyleSell{0};
    std::atomic<quint32> StyleHight{0};
    std::atomic<quint32> StyleError{0};
    std::atomic<quint32> StyleFreez{0};
    std::atomic<quint32> StyleStopLoss{0};
    std::atomic<quint32> StyleTrailingStop{0};
    std::atomic<quint32> StyleTrailingStopPlus{0};
    std::atomic<quint32> StyleOrderSellShort{0};
    // Full path of the sound file of each event.
    Guarded<QString> FolderBuyOrderPlay;
    Guarded<QString> FolderSellOrderPlay;
    Guarded<QString> FolderTrailingStopOrderPlay;
    Guarded<QString> FolderStopLossOrderPlay;
    // Set once the first loading of the window finished; never cleared.
    std::atomic<bool> LoadingFinishForm{false};
    // The user touched the common first-trailing-stop controls; cleared at closing.
    std::atomic<bool> ProcentFirstTrailingStopEdit{false};
    // The BNB purchase and BNB fee windows are still to be opened by their options.
    std::atomic<bool> ShowFormBNB{false};
    std::atomic<bool> ShowFormBinanceKomissiyaBNB{false};
    // The active-exchange dialog reports that the user chose an exchange.
    std::atomic<bool> SelectedBirza{false};

    std::atomic<quint32>& style(colours::LogKind kind);
};
extern SettingUnitFields SettingUnitState;

namespace settingunit {

// A label or menu item of the settings window that opens a web address, and the [core] key holding that address.
// Every address is empty by default: the control is disabled then.
struct Link
{
    QStringView control;
    QStringView key;
};
std::span<const Link> links();
// The control's address from its key, trimmed; empty for a control without one.
QString linkAddress(QStringView control);
// The old-version link's address: PreviousVersionURL, empty while it is "null".
QString previousVersionAddress();

// The exchange dialog reported a choice and an exchange switch was asked for.
bool exchangeSwitchPending();
// The closing's last step: when the exchange dialog reported a choice and an exchange switch was asked for,
// `initialise` (InitializationActiveBirza) of ActiveBirzaName inside a window command (one offline check), then both
// flags cleared. True when it ran.
bool reinitialiseChosenExchange(const std::function<void(const QString& exchange)>& initialise);

} // namespace settingunit
