// The settings window's option switches: the controls each box governs, the exclusive pairs, the switches that act
// at once (debug mode, the web status server), the proxy tool, the request delay and the backup retention texts.

#include "ui/settings/SettingUnit.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include <array>
#include <tuple>

#include "core/FileNames.h"
#include "platform/RunProgram.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "settings/SettingUnitState.h"
#include "ui/settings/Controls.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/WebServerSwitch.h"

namespace {

// A box and the controls usable only while it is ticked; when it is cleared, the boxes to clear and the edit to
// empty as well.
struct Dependent
{
    // The object name of a QCheckBox, which runRule compares with the name it is given. The search
    // stops at the first match, so a box should have one entry.
    const char* box;
    // Unused slots are null and are skipped. Five is the most an entry needs now, as for
    // chkboxBackup and chkboxHousekeeping, and a sixth name does not compile until the array is
    // widened.
    std::array<const char*, 5> enabled;
    // These must be check boxes, since runRule looks them up as such. Usually they also stand in
    // the enabled list, so that a greyed box does not keep a tick.
    std::array<const char*, 4> clearedWhenOff;
    // Must name a QLineEdit, or be null when there is nothing to empty.
    const char* emptiedWhenOff;
};

// wireRules runs the entries from top to bottom, so chkboxBackup is settled before
// chkboxBackupEvery, whose state decides on SPBackupValue.
constexpr Dependent Dependents[] = {
    {"chkboxAutoClearLog", {"SpEditAutoClearLog"}, {}, nullptr},
    {"chkboxAutoClearLogPump", {"SpEditAutoClearLogPump"}, {}, nullptr},
    {"chkboxAutoUpdate", {"chkboxAutoUpdateSaveOldVersion"}, {"chkboxAutoUpdateSaveOldVersion"}, nullptr},
    {"chkboxBackup",
     {"chkboxBackupOpen", "chkboxBackupClose", "chkboxBackupEvery", "ValListMyFileBackups",
      "chkboxLimitPeriodTimeBackup"},
     {"chkboxBackupOpen", "chkboxBackupClose", "chkboxBackupEvery", "chkboxLimitPeriodTimeBackup"},
     nullptr},
    {"chkboxBackupEvery", {"SPBackupValue"}, {}, nullptr},
    {"chkboxChangeProcentProfit", {"Label22", "edtChangeProfitProcent"}, {}, "edtChangeProfitProcent"},
    {"chkboxCheckInternet", {"edtCheckInternetTime", "lblCheckInternet"}, {}, nullptr},
    {"chkboxCompressBD", {"SPCompressBD"}, {}, nullptr},
    {"chkboxDelay", {"edtDelay"}, {}, nullptr},
    {"chkboxHousekeeping",
     {"chkboxCompressBD", "lblHouseKeeping", "lblHouseKeepingLog", "SPDaysHouseKeeping", "SPDaysHouseKeepingLog"},
     {"chkboxCompressBD"},
     nullptr},
    {"chkboxKomissiyaBirzaStopLossViewEnabled",
     {"chkboxKomissiyaBirzaStopLossView", "lblKomissiyaBirzaStopLossViewEnabled",
      "SPKomissiyaBirzaStopLossViewEnabledValue", "lblKomissiyaBirzaTrailingStopViewEnabled",
      "SPKomissiyaBirzaTrailingStopViewEnabledValue"},
     {"chkboxKomissiyaBirzaStopLossView"},
     nullptr},
    {"chkboxLimitPeriodTimeBackup", {"SPLimitPeriodTimeBackup", "comboxLimitPeriodTimeBackup"}, {}, nullptr},
    {"chkboxLimitPeriodTimeLog", {"SPLimitPeriodTimeLog", "comboxLimitPeriodTimeLog"}, {}, nullptr},
    {"chkboxMinProcentDownShort", {"edtMinProcentDownShort"}, {}, "edtMinProcentDownShort"},
    {"chkboxNextPump", {"lblNextPump", "SPNextPumpValue"}, {}, nullptr},
    {"chkboxProcentFirstTrailingStop", {"edtProcentFirstTrailingStop"}, {}, "edtProcentFirstTrailingStop"},
    {"chkboxProxyEnable",
     {"chkboxProxyEnableBirza", "chkboxProxyEnableTelegram", "btnOpenProxyEXE"},
     {"chkboxProxyEnableBirza", "chkboxProxyEnableTelegram"},
     nullptr},
    {"chkboxRELogEnable", {}, {}, nullptr}, // the log-view boxes, found by name
    {"chkboxSellOrderPumpNow", {"lblSellOrderPumpNow", "SPSellOrderPumpNowValue"}, {}, nullptr},
    {"chkboxViewScrollCurrentPriceForm", {"SPViewScrollCurrentPriceFormValue"}, {}, nullptr},
    {"chkboxVisibleCurrentPriceValPair", {"btnCurrentPriceSetting"}, {}, nullptr},
    {"chkCheckFreeSpaceDrive", {"SPCheckFreeSpaceDrive"}, {}, nullptr},
    {"chkboxWebLogCount", {"SPWebLogCount"}, {}, nullptr},
};

// A box whose click runs another box's rule on that box's state.
constexpr std::pair<const char*, const char*> RunsRuleOf[] = {
    {"chkboxInfoNewVersion", "chkboxAutoUpdate"},
    {"chkboxIgnorFIksDepoAddBuyLongOrder", "chkboxDelay"},
    {"chkboxEnabledManualResizeSeveralPairForm", "chkboxRELogEnable"},
    {"chkboxVisibleFreezValPairCurrentPriceValPair", "chkboxRELogEnable"},
    {"chkboxEXMOZeroFeeUSDT", "chkboxProcentDepoAll"},
};

// Object names in the tables are plain Latin text, while findChild takes a QString.
QString L(const char* name)
{
    return QString::fromLatin1(name);
}

// Two captions for one box, chkboxLimitPeriodTimeBackup. runRule swaps them with the state of
// chkboxBackup.
const QString BackupRetention = QStringLiteral("Ограниченный срок хранения бэкапа");
const QString BackupRetentionUnset = QStringLiteral("Ограниченный срок хранения бэкапа (не настроено!)");

// Writes the server state into the main window's status texts. The index 6 has to stay the web
// server's place in panels.
void setWebPanel(bool on)
{
    MainStatus.write([on](MainStatusTexts& status) {
        status.panels[6] = on ? QStringLiteral("Web сервер: ON") : QStringLiteral("Web сервер: OFF");
    });
}

void errorBox(const QString& text)
{
    uiBridge().messageBox(text, settingskit::CaptionError.toString(), UiBridge::Icon::Error);
}

} // namespace

// Gives the switch set through setWebServer, or the program's own one when none is set. The
// methods below reach the server through this call, so a replacement affects all of them.
WebServerSwitch& TSettingUnit::webServer() const
{
    return m_webServer ? *m_webServer : programWebServer();
}

// The object stays the caller's and must live as long as this window may use it. Null brings back
// the program's own server.
void TSettingUnit::setWebServer(WebServerSwitch* server)
{
    m_webServer = server;
}

void TSettingUnit::setSettingsView(std::function<void(const QString&)> view)
{
    m_settingsView = std::move(view);
}

// Brings the dependent controls in line with the present state of the named box. It reads the
// state and does not toggle it, so it serves for the first setup as well as for clicks, and
// running it twice gives the same result. The first three names have code of their own and return
// early, and the others go through the Dependents table. The name must belong to an existing box.
void TSettingUnit::runRule(const QString& boxName)
{
    auto* box = findChild<QCheckBox*>(boxName);
    const bool on = box->isChecked();
    const auto checkBox = [this](const char* name) { return findChild<QCheckBox*>(L(name)); };

    // The log boxes are found by a part of their names, so the list on the log page can grow
    // without a change here. The name chkboxRELogEnable does not contain "chkboxLog", so the
    // master box never disables itself. Ticks are kept while the boxes are greyed.
    if (boxName == u"chkboxRELogEnable") {
        for (QCheckBox* logBox : findChildren<QCheckBox*>())
            if (logBox->objectName().contains(u"chkboxLog") || logBox->objectName().contains(u"chkboxErrorApi"))
                logBox->setEnabled(on);
        return;
    }
    // This box and chkboxProcentDepoFiks exclude each other. Only a tick clears the other box, and
    // clearing one never ticks the other, so both may be off.
    if (boxName == u"chkboxProcentDepoAll") {
        if (on) {
            checkBox("chkboxProcentDepoFiks")->setChecked(false);
            for (const char* name : {"chkboxProcentDepoFiksAuto", "chkboxIgnorFIksDepoAddBuyLongOrder"}) {
                checkBox(name)->setChecked(false);
                checkBox(name)->setEnabled(false);
            }
        } else {
            // Unticking gives back this one box. chkboxProcentDepoFiksAuto stays as it is until
            // chkboxProcentDepoFiks is ticked.
            checkBox("chkboxIgnorFIksDepoAddBuyLongOrder")->setEnabled(true);
        }
        return;
    }
    if (boxName == u"chkboxProcentDepoFiks") {
        if (on)
            checkBox("chkboxProcentDepoAll")->setChecked(false);
        // Both boxes are options of the fixed deposit: ticking opens them without ticking them,
        // and unticking greys and clears them.
        for (const char* name : {"chkboxProcentDepoFiksAuto", "chkboxIgnorFIksDepoAddBuyLongOrder"}) {
            checkBox(name)->setEnabled(on);
            if (!on)
                checkBox(name)->setChecked(false);
        }
        return;
    }
    for (const Dependent& rule : Dependents) {
        if (boxName != QLatin1String(rule.box))
            continue;
        for (const char* name : rule.enabled)
            if (name)
                findChild<QWidget*>(L(name))->setEnabled(on);
        // What is cleared here is not remembered. Ticking the box again enables the controls but
        // brings back neither the ticks nor the text.
        if (!on) {
            for (const char* name : rule.clearedWhenOff)
                if (name)
                    checkBox(name)->setChecked(false);
            if (rule.emptiedWhenOff)
                findChild<QLineEdit*>(L(rule.emptiedWhenOff))->clear();
        }
        break;
    }
    // SPBackupValue belongs to the entry of chkboxBackupEvery, one level down. It is disabled
    // directly so that the result does not depend on that entry being run as well. Ticking
    // chkboxBackup leaves it alone, because the minutes also need chkboxBackupEvery.
    if (boxName == u"chkboxBackup") {
        if (!on)
            findChild<QWidget*>(QStringLiteral("SPBackupValue"))->setEnabled(false);
        checkBox("chkboxLimitPeriodTimeBackup")->setText(on ? BackupRetention : BackupRetentionUnset);
    } else if (boxName == u"chkboxLimitPeriodTimeBackup") {
        // The retention text depends on this box as well as on the number and unit that wireRules
        // connects.
        refreshControl(QStringLiteral("lblTimePeriodBackup"));
    }
}

// Connects the option controls of the finished window and sets their first state. The pages must
// exist, because the controls are looked up by name and used at once. Call it once per window,
// since a second call would connect the handlers again and run each of them twice.
void TSettingUnit::wireRules()
{
    QStringList boxes;
    for (const Dependent& rule : Dependents)
        boxes << L(rule.box);
    // These two have their rules in code and so are missing from the table. They are wired like
    // the rest, but their rules are not run here. chkboxRELogEnable does have a table entry, an
    // empty one, just so that this list includes it.
    boxes << QStringLiteral("chkboxProcentDepoAll") << QStringLiteral("chkboxProcentDepoFiks");
    for (const QString& name : boxes) {
        // The name is captured by value because the handler outlives both the loop and the local
        // list.
        settingskit::onClick(findChild<QCheckBox*>(name), this, [this, name] { runRule(name); });
        // The controls start in line with their box.
        if (name != u"chkboxProcentDepoAll" && name != u"chkboxProcentDepoFiks")
            runRule(name);
    }
    // The click comes from one box and the state from another. Clicking chkboxInfoNewVersion, for
    // example, applies the chkboxAutoUpdate rule again with whatever tick chkboxAutoUpdate has.
    // These links are not run at the start.
    for (const auto& [box, rule] : RunsRuleOf)
        settingskit::onClick(findChild<QCheckBox*>(L(box)), this, [this, rule = L(rule)] { runRule(rule); });

    // Shown instead of enabled.
    auto* autoSellMinimal = findChild<QCheckBox*>(QStringLiteral("chkboxAutoSellOrderMinimal"));
    // The settings panel and the label replace each other, so after a click exactly one of the two
    // is set visible. The handler runs on clicks alone, and until then both stay as they were
    // built.
    settingskit::onClick(autoSellMinimal, this, [this, autoSellMinimal] {
        findChild<QWidget*>(QStringLiteral("PanelAutoSellOrdreMinimalSettings"))
            ->setVisible(autoSellMinimal->isChecked());
        findChild<QWidget*>(QStringLiteral("lblAutoSellOrderMinimal"))->setVisible(!autoSellMinimal->isChecked());
    });
    // Orders below the minimum: sold with the others, or accumulated and priced by one of the radio buttons.
    auto* sellNow = findChild<QCheckBox*>(QStringLiteral("chkboxOrderMinimalTypeSellNow"));
    auto* accumulate = findChild<QCheckBox*>(QStringLiteral("chkboxOrderMinimalTypeSellAccumulation"));
    // Enables the price choice with its caption. The two handlers below take their own copies of
    // this function, so it may go out of scope when wireRules ends.
    const auto pricing = [this](bool on) {
        for (const char* name : {"Label13", "RBTypeOrderMinimalMAX", "RBTypeOrderMinimalAVG"})
            findChild<QWidget*>(L(name))->setEnabled(on);
    };
    // Ticking accumulation clears the other mode and opens the price choice. Unticking does
    // nothing, so with both boxes clear the price choice keeps its last state.
    settingskit::onClick(accumulate, this, [=] {
        if (accumulate->isChecked()) {
            sellNow->setChecked(false);
            pricing(true);
        }
    });
    // The mirror case: orders sold at once need no price choice, so it is closed.
    settingskit::onClick(sellNow, this, [=] {
        if (sellNow->isChecked()) {
            accumulate->setChecked(false);
            pricing(false);
        }
    });

    // The debug switch is stored at once; its label toggles it.
    settingskit::onClick(chkboxDeb, this, [this] {
        // The value goes to the settings at the click without waiting for the save, so closing the
        // window unsaved does not take it back.
        settingskit::writeSetting(conf::section::deb, conf::key::enabled, chkboxDeb->isChecked() ? u"true" : u"false");
    });
    // A label has no click signal, so its mouse events are watched and judged in ruleEvent.
    lblDeb->installEventFilter(this);

    auto* speed = findChild<QAbstractSlider*>(QStringLiteral("TrackBarSpeedBot"));
    // valueChanged also reports changes made by code, so the text follows the slider when settings
    // are loaded and not just when the user drags it.
    connect(speed, &QAbstractSlider::valueChanged, this, [this] { refreshControl(QStringLiteral("lblSpeedAPI")); });
    // The retention text is made from a number and a unit, so a change of either one refreshes the
    // same label.
    connect(findChild<QSpinBox*>(QStringLiteral("SPLimitPeriodTimeBackup")), &QSpinBox::valueChanged, this,
            [this] { refreshControl(QStringLiteral("lblTimePeriodBackup")); });
    connect(findChild<QComboBox*>(QStringLiteral("comboxLimitPeriodTimeBackup")), &QComboBox::currentTextChanged, this,
            [this] { refreshControl(QStringLiteral("lblTimePeriodBackup")); });

    connect(findChild<QPushButton*>(QStringLiteral("btnOpenProxyEXE")), &QPushButton::clicked, this,
            &TSettingUnit::btnOpenProxyEXEClick);

    // Any change the user makes to the common break-even box or its field, by mouse or keyboard, asks the save to
    // store the percent; loading changes nothing here.
    auto* breakEvenBox = findChild<QCheckBox*>(QStringLiteral("chkboxProcentFirstTrailingStop"));
    auto* breakEvenEdit = findChild<QLineEdit*>(QStringLiteral("edtProcentFirstTrailingStop"));
    // clicked is raised by mouse and keyboard but not by setChecked, which keeps loading from
    // setting the flag.
    connect(breakEvenBox, &QCheckBox::clicked, this, [] { SettingUnitState.ProcentFirstTrailingStopEdit = true; });
    // For the same reason this is textEdited and not textChanged, which setText would raise too.
    connect(breakEvenEdit, &QLineEdit::textEdited, this, [] { SettingUnitState.ProcentFirstTrailingStopEdit = true; });
    // The filters add mouse presses to the two signals, so a press on the box or the field sets
    // the flag even before anything changes.
    breakEvenBox->installEventFilter(this);
    breakEvenEdit->installEventFilter(this);

    wireWebServer();
}

// Judges the mouse events of the watched controls. True ends the event here, and false lets it
// travel on to the control.
bool TSettingUnit::ruleEvent(QObject* watched, QEvent* event)
{
    // The type is tested first because only then is the cast to QMouseEvent valid. The right
    // button counts too, since it opens the field's context menu, from which text can be pasted.
    if (event->type() == QEvent::MouseButtonPress && (watched->objectName() == u"chkboxProcentFirstTrailingStop" ||
                                                      watched->objectName() == u"edtProcentFirstTrailingStop")) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton)
            SettingUnitState.ProcentFirstTrailingStopEdit = true;
        // The press is only noted. The control still has to receive it to take the focus or the
        // tick.
        return false;
    }
    // The labels act on release of the left button, as a button would. Other buttons fall through
    // to false.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblDeb) {
            // The label changes the box rather than the setting, so the tick on screen and the
            // state that gets stored come from one place.
            chkboxDeb->toggle();
            return true;
        }
        if (watched == lblWebInfo) {
            lblWebInfoClick();
            return true;
        }
    }
    return false;
}

void TSettingUnit::btnOpenProxyEXEClick()
{
    // The name is joined directly to BotPath, so that path has to end with a separator.
    const QString path = BotPath.get() + QString::fromStdString(core::nativeFileName("Velmora.exe"));
    const QFileInfo file(path);
    // The tests run from left to right, and a start is tried only for an existing executable file.
    // A missing file, one without execute permission and a failed start all lead to the same
    // message, which shows the full path.
    if (file.isFile() && file.isExecutable() && platform::startDetached({path.toStdString()}))
        return;
    errorBox(QStringLiteral("Не удалось открыть программу настройки прокси: файл %1 не найден или не является "
                            "программой")
                 .arg(path));
}

// ------------------------------------------------------------------ web status server

void TSettingUnit::wireWebServer()
{
    settingskit::onClick(chkboxWebServer, this, [this] { chkboxWebServerClick(); });
    // textChanged also fires when code fills the field, so the address label follows a loaded port
    // as well as a typed one.
    connect(edtWebServerPort, &QLineEdit::textChanged, this, [this] { edtWebServerPortChange(); });
    lblWebInfo->installEventFilter(this);
}

// Ticking opens the port field and the line count box, and refreshes and shows the address.
// Unticking closes them and hides the address. The server itself is neither started nor stopped.
void TSettingUnit::chkboxWebServerClick()
{
    // The tick only opens the server's fields: the file and the status page change with the save, as every other
    // setting of this window does (a refused save or a window closed unsaved leaves both as they were).
    auto* logCount = findChild<QCheckBox*>(QStringLiteral("chkboxWebLogCount"));
    auto* logLines = findChild<QSpinBox*>(QStringLiteral("SPWebLogCount"));
    const bool ticked = chkboxWebServer->isChecked();
    edtWebServerPort->setEnabled(ticked);
    logCount->setEnabled(ticked);
    // The line count box is cleared as well as greyed, and its number field is disabled directly.
    // After a new tick that field stays closed until chkboxWebLogCount is ticked again.
    if (!ticked) {
        logCount->setChecked(false);
        logLines->setEnabled(false);
        lblWebInfo->hide();
        return;
    }
    // The text is renewed before the label is shown, because the port may have been changed while
    // it was hidden.
    refreshControl(QStringLiteral("lblWebInfo"));
    lblWebInfo->show();
}

// Takes the snapshot that restoreWebServer returns to, so it must run before anything changes the
// server or its keys. It holds the running server's address and port as well as the stored keys,
// since the two can differ.
void TSettingUnit::rememberWebServer()
{
    namespace s = conf::section;
    namespace k = conf::key;
    const WebServerSwitch& server = webServer();
    m_webServerAtShow = {.active = server.active(),
                         .address = server.address(),
                         .port = server.port(),
                         .on = GetConfValue(s::core, k::WebServer, u"false"),
                         .portKey = GetConfValue(s::core, k::WebServerPort, u"8888"),
                         .password = GetConfValue(s::core, k::WebServerPassword, u"")};
}

// Puts the stored keys and the running server back to the snapshot taken by rememberWebServer,
// which must have been called before. The keys come first, so that a new activation finds the old
// password in place.
void TSettingUnit::restoreWebServer()
{
    namespace s = conf::section;
    namespace k = conf::key;
    const WebServerState& was = m_webServerAtShow;
    WebServerSwitch& server = webServer();
    // This must be read before the loop below. Once the old password is written back the
    // comparison would find no difference, and the server would keep running with the other one.
    const bool passwordChanged = GetConfValue(s::core, k::WebServerPassword, u"") != was.password;
    // A key is written back only when it differs, so that an absent key stays absent.
    for (const auto& [key, value, fallback] : {std::tuple{k::WebServer, was.on, u"false"},
                                               std::tuple{k::WebServerPort, was.portKey, u"8888"},
                                               std::tuple{k::WebServerPassword, was.password, u""}})
        if (GetConfValue(s::core, key, fallback) != value)
            settingskit::writeSetting(s::core, key, value);
    // A server that still runs with the same address, port and password is left alone, so its work
    // is not interrupted.
    if (was.active) {
        // The server checks the password digest of its activation: a changed password needs a new one.
        if (!server.active() || server.address() != was.address || server.port() != was.port || passwordChanged)
            setWebPanel(server.activate(was.address, QString::number(was.port)));
    } else if (server.active()) {
        server.deactivate();
        setWebPanel(false);
    }
}

// The refresh runs even while the label is hidden, which does no harm because chkboxWebServerClick
// refreshes it again before showing it.
void TSettingUnit::edtWebServerPortChange()
{
    refreshControl(QStringLiteral("lblWebInfo"));
}

// The label's text is opened exactly as shown, so it has to stay a bare address with no words
// around it.
void TSettingUnit::lblWebInfoClick()
{
    openWebAddress(lblWebInfo->text());
}
