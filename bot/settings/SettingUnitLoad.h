#pragma once
// What the settings window shows when it opens: the keys of conf.conf turned into control states, as a list of steps
// in the order the window applies them. Order matters: a box ticked or cleared by a step runs its click handler,
// which may enable, clear or fill other controls before the next step. Reading writes nothing.
// Any thread for the plan (it reads the file, the autorun entry and the backup folder); the window applies it.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <utility>

namespace settingunit {

struct LoadStep
{
    enum class Action {
        Check,       // a check box or radio button ticked (number 1) or cleared (0)
        Enable,      // enabled (1) or disabled (0)
        Show,        // shown (1) or hidden (0)
        Text,        // an edit's, label's or check box's text
        Value,       // a spin box's or track bar's value
        SelectText,  // the first combo item equal to the text (none selected when no item is)
        SelectIndex, // the combo item at that index
        Items,       // the combo's items replaced (its current text kept when still offered)
        Colour,      // a label's font colour, a stored colour value (0x00BBGGRR)
        FontFamily,  // a label's font family
        FontStyle,   // a label's font style: index 0..7 of the style codes
        FontSize,    // a label's font size in points
        Rows,        // the name-and-value list replaced by these rows
        Field,       // a field of the window's state (SettingUnitState), set by applyField
        Refresh,     // the window recomputes this control from the others (an address, a caption)
    };

    QString control;
    Action action = Action::Text;
    qint64 number = 0;
    QString text;
    QStringList items;
    QList<std::pair<QString, QString>> rows;
};

// The loading of the settings window for the active exchange `exchange`, with the font names the system offers.
QList<LoadStep> loadSteps(const QString& exchange, const QStringList& fontFamilies);

// Sets the window-state field a Field step names (StyleBuy .. StyleOrderSellShort, FolderBuyOrderPlay ..).
void applyField(const LoadStep& step);

// The caption of the old-version link for PreviousVersionURL: "Предыдущая версия " + the text between its first "_"
// and ".zip".
QString previousVersionCaption(const QString& url);

// The backup retention as the settings window shows it: "N unit" while the retention box is ticked, otherwise
// "не настроено".
QString limitPeriodTimeBackupText(bool ticked, int value, const QString& unit);

// The status page's address for the settings window: "http://" + host + ":" + the port field's text, where `host` is
// the address the server binds (its bound address while it runs, else the stored [core] WebServerAddress). An
// any-address ("0.0.0.0", "::") shows the machine's own address `localIp`; an IPv6 address goes in brackets.
QString webInfoAddress(const QString& host, const QString& portText, const QString& localIp);

} // namespace settingunit
