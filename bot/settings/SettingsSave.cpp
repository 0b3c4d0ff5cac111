/*
 * Turns a snapshot of the settings window's controls into stored settings and, where they need it,
 * into changes of the running program. Save::run() walks the controls, refuses bad combinations
 * and queues the file writes and in-memory effects. Save::commit() then switches the web server,
 * stores the exchange keys, writes the queue and runs the effects, in that order. A refusal
 * travels as an exception up to saveSettings(), which shows the box and reports through Outcome.
 * Control names come partly from the catalogue and partly from literals here, so renaming a
 * control means changing both places.
 */
#include "settings/SettingsSave.h"

#include <arpa/inet.h>

#include <tuple>
#include <vector>

#include "database/Accessor.h"
#include "exchanges/Activation.h"
#include "exchanges/ActivationHooks.h"
#include "exchanges/ActiveBirza.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/StartupSteps.h"
#include "services/SystemHelpers.h"
#include "services/log/Log.h"
#include "services/views/Colours.h"
#include "services/views/MainStatus.h"
#include "services/views/PriceBoard.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowCommand.h"
#include "settings/SettingUnitState.h"
#include "settings/SettingsCatalogue.h"

namespace settingssave {

namespace {

namespace k = conf::key;
namespace s = conf::section;
namespace cat = settingscatalogue;
using colours::LogKind;
using colours::logKind;

// Caption of the boxes for a refused save, a failed write and a failed autorun change.
constexpr QStringView CaptionWriteError = u"Ошибка записи";

// Counts the API rows of one exchange; the exchange name is bound to :birza rather than pasted
// into the query text. apiKeys() uses it to choose between adding and editing a row.
constexpr accessor::Definition ApiRowCount{.name = u"APIRowExists",
                                           .select = u"select count(BIRZA) from API",
                                           .where = u"where BIRZA=:birza",
                                           .pair = TDM::Q::QueryFormSelect};

// Raised by a step that refuses: the box is shown and the save ends.
struct Refusal
{
    // Shown to the user as it stands and returned in Outcome::refusal; "\r\r" separates the reason
    // from the advice.
    QString text;
};

// For the narrow literals kept in tables and passed to on(). They hold Cyrillic in places, so they
// must be decoded as UTF-8.
QString L(const char* text)
{
    return QString::fromUtf8(text);
}

// The exact stored spelling matters: the readers take a switch as on only for the text "true".
QString onOff(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// The name of a log kind's colour label is built, not looked up: a kind named X is expected at
// "lblXColor". Renaming a kind therefore also moves the control it is read from.
QString kindLabel(const colours::LogKindSettings& kind)
{
    return QStringLiteral("lbl") + kind.name.toString() + QStringLiteral("Color");
}

// Same naming rule as kindLabel for the font choice: a kind named X is read from
// "comboxXColorFont".
QString kindFontCombo(const colours::LogKindSettings& kind)
{
    return QStringLiteral("combox") + kind.name.toString() + QStringLiteral("ColorFont");
}

// One save from check to storage, used once: run() fills the queues and commit() empties them into
// the file and the program. It keeps references to the caller's objects, so it must not outlive
// the saveSettings() call that creates it.
class Save
{
public:
    Save(const Controls& c, const WebServer& server, const ExchangeCalls& calls, Outcome& out)
        : c(c), m_server(server), m_calls(calls), out(out)
    {
    }

    const Controls& c;

    // Every write and every value applied to running code waits until the whole snapshot passed its checks.
    void put(QStringView section, QStringView key, const QString& value)
    {
        // Writes are kept in call order and repeated keys are not merged, so the last put of a key
        // decides what the file holds. Some branches of run() count on that.
        m_writes.push_back({section.toString(), key.toString(), value});
    }
    void put(QStringView key, const QString& value) { put(s::core, key, value); }
    // A switch of the catalogue from its own control.
    void box(QStringView section, QStringView key) { put(section, key, onOff(c.isChecked(control(section, key)))); }
    void box(QStringView key) { box(s::core, key); }
    // A whole number of the catalogue from its own spin box.
    void spin(QStringView section, QStringView key)
    {
        // The section and key name both the place in the file and, through the catalogue, the
        // control to read, so the two cannot drift apart.
        put(section, key, QString::number(c.value(control(section, key))));
    }
    void spin(QStringView key) { spin(s::core, key); }
    // For controls addressed by literal name, mostly where a tick decides which keys are written
    // at all.
    bool on(const char* control) const { return c.isChecked(L(control)); }

    // Gives an empty name for a key that is not catalogued as well as for one whose entry has no
    // control. A key passed to box() or spin() therefore needs an entry with a control of the
    // matching kind.
    static QString control(QStringView section, QStringView key)
    {
        const cat::Entry* entry = cat::find(section, key);
        return entry ? entry->control.toString() : QString();
    }

    // Reads and checks the snapshot and fills the queues; it throws Refusal at the first failed
    // check, and commit() is then not reached.
    void run();
    // After run(): switches the web server, stores the keys, writes the file and applies the values in memory.
    // Only the web server and the keys can still refuse, and they come first.
    void commit();

private:
    struct Write
    {
        QString section;
        QString key;
        QString value;
    };
    // Effects run in the order queued, after the file writes. What they capture from a local must
    // be captured by value, since the method that queued them has returned by then; capturing this
    // is fine, as the Save object lives through commit().
    void later(std::function<void()> effect) { m_effects.push_back(std::move(effect)); }

    void apiKeys();
    void logLooks(const QString& exchange);
    void fee(const QString& exchange);
    void backups();
    void balanceView(const QString& exchange);
    void sounds();
    void proxy();
    void webServer();
    void breakEven();

    // The caller's hooks to the web server: whether it runs, where it listens, and how to start
    // and stop it.
    const WebServer& m_server;
    const ExchangeCalls& m_calls;
    Outcome& out;
    std::vector<Write> m_writes;
    std::vector<std::function<void()>> m_effects;
    // Set by apiKeys() only, so it stays empty while the bot runs and commit() then leaves the
    // stored keys alone.
    std::function<void()> m_storeKeys;
    // Kept apart from the effects because it can still refuse, which must happen before the queued
    // writes begin.
    std::function<void()> m_switchWebServer;
};

// Ends the current step from any depth. Refusal does not derive from std::exception, so handlers
// for std::exception on the way up do not swallow it.
void refuse(const QString& text)
{
    throw Refusal{text};
}

// Checks the key pair of the chosen exchange and prepares its storage. Both empty is tested first
// so that the user gets one message for the pair instead of being told about one field at a time.
void Save::apiKeys()
{
    const QString exchange = GetActiveBirza();
    // run() reads the exchange name back from here right after this method, and the per-exchange
    // keys of the whole save are built from it.
    ActiveBirzaName.set(exchange);
    const QString key = c.text(QStringLiteral("edtAPIKey_") + exchange);
    const QString secret = c.text(QStringLiteral("edtAPISecret_") + exchange);
    if (key.isEmpty() && secret.isEmpty())
        refuse(QStringLiteral("ApiKey и ApiSecret биржи ") + exchange + QStringLiteral(" не могут быть пустыми") +
               QStringLiteral("\r\r") + QStringLiteral("Введите данные ApiKey и ApiSecret"));
    if (key.isEmpty())
        refuse(QStringLiteral("ApiKey биржи ") + exchange + QStringLiteral(" не может быть пустым") +
               QStringLiteral("\r\r") + QStringLiteral("Введите данные ApiKey"));
    if (secret.isEmpty())
        refuse(QStringLiteral("ApiSecret биржи ") + exchange + QStringLiteral(" не может быть пустым") +
               QStringLiteral("\r\r") + QStringLiteral("Введите данные ApiSecret"));
    if (exchange == u"EXMO") {
        // EXMO values get a check of form as well: each must contain its own expected prefix text,
        // which also catches a key and a secret pasted into each other's field if the prefixes
        // differ.
        if (!key.contains(ExmoKeyPrefix))
            refuse(QStringLiteral("ApiKey биржи ") + exchange + QStringLiteral(" некорректный"));
        if (!secret.contains(ExmoSecretPrefix))
            refuse(QStringLiteral("ApiSecret биржи ") + exchange + QStringLiteral(" некорректный"));
    }
    // Runs in commit(), after the web server step, and takes copies of the texts because this
    // method's locals are gone by then.
    m_storeKeys = [this, key, secret, exchange] {
        BirzaAPIKey.set(key);
        BirzaAPISecret.set(secret);
        try {
            // One call with both values: the mode follows the exchange's row, so that a secret that no longer opens
            // (it reads empty) is replaced rather than a second row added.
            const bool hasRow = accessor::readExists(ApiRowCount, {{u"birza", exchange}});
            APIEdit(key, secret, exchange, hasRow ? QStringLiteral("edit") : QStringLiteral("add"));
        } catch (const std::exception&) {
            // Thrown from inside the handler, the Refusal leaves commit() before any queued write,
            // so a failed key storage ends the save with the message box of a refusal.
            refuse(QStringLiteral("Не удалось записать данные\r\rЗапустите бота от имени Администратора"));
        }
        // Reached only when APIEdit returned normally, so the flag means that the row was written.
        out.keysStored = true;
    };
}

// Queues the colours, fonts and styles of the log. The buy and sell colours go to keys of the
// active exchange, though their labels are shared by the exchanges; the rest are common keys.
void Save::logLooks(const QString& exchange)
{
    put(cat::exchangeKey(cat::ExchangeKey::LogColorBuy, exchange),
        QString::number(c.colour(QStringLiteral("lblBuyColor"))));
    put(cat::exchangeKey(cat::ExchangeKey::LogColorSell, exchange),
        QString::number(c.colour(QStringLiteral("lblSellColor"))));
    for (LogKind kind : {LogKind::Hight, LogKind::Error, LogKind::Freez, LogKind::StopLoss, LogKind::TrailingStop})
        put(logKind(kind).colourKey, QString::number(c.colour(kindLabel(logKind(kind)))));
    put(k::LogColorPrifitPlus, QString::number(c.colour(QStringLiteral("lblProfitPlus"))));
    put(k::LogColorPrifitMinus, QString::number(c.colour(QStringLiteral("lblProfitMinus"))));
    // These two kinds have their own enabling box. With the box off only the switch is written;
    // the colour, font and style keys keep what the file has, so ticking the box again can bring
    // the old look back.
    const bool plus = on("chkboxTrailingStopPlusColor");
    const bool shortSell = on("chkboxOrderSellShortColor");
    put(k::TrailingStopPlusColorEnable, onOff(plus));
    if (plus)
        put(k::LogColorTrailingStopPlus, QString::number(c.colour(kindLabel(logKind(LogKind::TrailingStopPlus)))));
    put(k::OrderSellShortColorEnable, onOff(shortSell));
    if (shortSell)
        put(k::LogColorOrderSellShort, QString::number(c.colour(kindLabel(logKind(LogKind::OrderSellShort)))));

    // True for a kind whose look is saved: the ordinary kinds pass both tests, and the two
    // optional ones pass only with their box ticked.
    const auto written = [&](LogKind kind) {
        return (kind != LogKind::TrailingStopPlus || plus) && (kind != LogKind::OrderSellShort || shortSell);
    };
    for (const colours::LogKindSettings& kind : colours::LogKinds)
        if (written(kind.kind))
            put(kind.fontKey, c.text(kindFontCombo(kind)));
    for (const colours::LogKindSettings& kind : colours::LogKinds) {
        if (!written(kind.kind))
            continue;
        // The style is taken from the shared unit state, not from a control. An index past the end
        // of the code table falls back to the first code instead of reading outside the table.
        const quint32 index = SettingUnitState.style(kind.kind).load();
        put(kind.styleKey, colours::FontStyleCodes[index < std::size(colours::FontStyleCodes) ? index : 0].toString());
    }
    // The board's hide-frozen toggle takes the freeze colour.
    later([freez = c.colour(QStringLiteral("lblFreezColor"))] {
        priceBoard().setColour(PriceBoard::ToggleName.toString(), freez);
    });
    put(k::LogSize, c.text(QStringLiteral("comboxSizeLog")));
}

// Queues the fee of the active exchange and its value in memory. An empty edit means the
// exchange's default, not zero.
void Save::fee(const QString& exchange)
{
    const QString edit = cat::exchangeControl(cat::ExchangeKey::Fee, exchange);
    QString text = c.text(edit);
    // A comma is accepted in the edit but the file holds a point: "0,2" is checked and stored as
    // "0.2".
    text.replace(u',', u'.');
    if (text.isEmpty()) {
        text = activation::FeeDefault(exchange);
    } else if (!numbers::tryParse(text)) {
        // A fee that is no number would reach the trading code through the file.
        refuse(QStringLiteral("Комиссия биржи ") + exchange + QStringLiteral(" должна быть числом"));
    }
    put(cat::exchangeKey(cat::ExchangeKey::Fee, exchange), text);
    // Uses the same text that goes to the file, so the running value and the stored one agree
    // without a restart.
    later([exchange, text] { KomissiyaBirza = activation::feeValue(exchange, text); });
}

// Backups switched on need at least one kind chosen. Switched off, the three kinds are reset too,
// so no old choice stays in the file.
void Save::backups()
{
    if (on("chkboxBackup")) {
        if (!on("chkboxBackupOpen") && !on("chkboxBackupClose") && !on("chkboxBackupEvery"))
            refuse(QStringLiteral("Не выбран тип резервных копий\r\rВыберите период создания резервных копий"));
        put(s::backup, k::backup, QStringLiteral("true"));
        box(s::backup, k::backup_type0);
        box(s::backup, k::backup_type1);
        // Unlike the two other kinds, this key holds a number rather than a switch: the spin box
        // value when ticked, and "0" when not.
        put(s::backup, k::backup_type2,
            on("chkboxBackupEvery") ? QString::number(c.value(QStringLiteral("SPBackupValue"))) : QStringLiteral("0"));
        return;
    }
    for (QStringView key : {k::backup, k::backup_type0, k::backup_type1})
        put(s::backup, key, QStringLiteral("false"));
    put(s::backup, k::backup_type2, QStringLiteral("0"));
}

// Queues the currency and the number of decimals of the balance display, then asks the exchange
// for the balance once the file is written.
void Save::balanceView(const QString& exchange)
{
    // With no radio button ticked the currency key is not written, and the effect below goes on
    // with the one already in the file.
    for (const QString& currency : cat::balanceCurrencies(exchange))
        if (c.isChecked(cat::balanceRadioName(exchange, currency))) {
            put(cat::exchangeKey(cat::ExchangeKey::MyBalanceView, exchange), currency);
            // The figure of the old currency goes; no "0" stands for a balance the exchange has not given.
            later([] { MainStatus.write([](MainStatusTexts& t) { t.lblMyBalanceAll = MainStatusTexts{}.lblMyBalanceAll; }); });
        }
    // The decimals are written whether or not a currency was chosen.
    put(cat::exchangeKey(cat::ExchangeKey::MyBalanceViewComma, exchange),
        QString::number(c.value(cat::exchangeControl(cat::ExchangeKey::MyBalanceViewComma, exchange))));
    // The shown currency is read back from the file once it is written.
    later([this, exchange] {
        const QString shown = cat::exchangeValue(cat::ExchangeKey::MyBalanceView, exchange);
        {
            services::WindowCommandScope scope(1);
            // A failure here does not undo the save: the text goes back in Outcome, and
            // saveSettings() shows it as a warning.
            out.balanceFailure = m_calls.balanceTotal(shown, exchange);
        }
        out.balanceIconCoin = shown;
    });
}

// Queues the sound file of each notification. A box that is off stores an empty path, so the path
// itself serves as the switch and there is no separate key for it here.
void Save::sounds()
{
    struct Sound
    {
        const char* box;
        const char* edit;
        QStringView key;
        // The path that gets stored. The edit is only tested for being empty, so the code that
        // fills the edit must keep this value in step with it.
        Guarded<QString>* path;
        const char* what;
    };
    // Box and edit names do not always match: the StopLoss row is switched by chkboxFreezOrderPlay
    // but reads edtStopLossOrderPlay. The last column completes the refusal sentence.
    const Sound kinds[] = {{"chkboxBuyOrderPlay", "edtBuyOrderPlay", k::NotificationBuyOrder,
                            &SettingUnitState.FolderBuyOrderPlay, "о покупке ордера"},
                           {"chkboxSellOrderPlay", "edtSellOrderPlay", k::NotificationSellOrder,
                            &SettingUnitState.FolderSellOrderPlay, "о продаже ордера"},
                           {"chkboxFreezOrderPlay", "edtStopLossOrderPlay", k::NotificationStopLossOrder,
                            &SettingUnitState.FolderStopLossOrderPlay, "о StopLoss"},
                           {"chkboxTrailingStopOrderPlay", "edtTrailingStopOrderPlay", k::NotificationTrailingStopOrder,
                            &SettingUnitState.FolderTrailingStopOrderPlay, "о TrailingStop"}};
    for (const Sound& sound : kinds) {
        if (!on(sound.box)) {
            put(s::audio_notification, sound.key, {});
            continue;
        }
        if (c.text(L(sound.edit)).isEmpty())
            refuse(QStringLiteral("Не указан аудио файл для оповещения ") + L(sound.what) +
                   QStringLiteral("\r\rУкажите аудио файл"));
        put(s::audio_notification, sound.key, sound.path->get());
    }
}

// Queues where the proxy is used. The server data itself is not read from the snapshot: with the
// proxy on, the file must already hold it.
void Save::proxy()
{
    if (!on("chkboxProxyEnable")) {
        // Switching the proxy off clears its server data as well. ProxyList is not among these
        // keys, so a stored list still counts as a configuration when the proxy is switched on
        // again.
        for (QStringView key : {k::Server, k::Port, k::Socks, k::TypeProxy})
            put(s::proxy, key, {});
        return;
    }
    // Either a server together with a port, or a proxy list, is enough. A missing ProxyList reads
    // as "false" and so counts as no list.
    const bool configured =
        (!GetConfValue(s::proxy, k::Server, u"").isEmpty() && !GetConfValue(s::proxy, k::Port, u"").isEmpty()) ||
        GetConfValue(s::proxy, k::ProxyList, u"false") != u"false";
    if (!configured)
        refuse(QStringLiteral("Включено использование прокси сервера, но он не настроен\r\rНастройте прокси сервер"));
    const bool birza = on("chkboxProxyEnableBirza");
    const bool telegram = on("chkboxProxyEnableTelegram");
    if (!birza && !telegram)
        refuse(QStringLiteral("Не выбрано где использовать прокси сервер"));
    // One text key stands for two boxes: both ticked give "везде", the exchange alone "биржа",
    // Telegram alone "телеграм". Neither ticked was refused above.
    put(s::proxy, k::TypeProxy,
        birza && telegram ? QStringLiteral("везде")
        : birza           ? QStringLiteral("биржа")
                          : QStringLiteral("телеграм"));
}

// Checks the web server's settings and prepares the switch that commit() makes. The address is
// checked even when the server is to be off, because it is stored in both cases.
void Save::webServer()
{
    // The address and password are checked and stored first; neither reaches a log.
    const QString address = c.text(QStringLiteral("edtWebServerAddress")).trimmed();
    if (!isIpAddress(address))
        refuse(QStringLiteral("Адрес Web сервера должен быть IPv4 или IPv6 адресом"));
    const QString password = c.text(QStringLiteral("edtWebServerPassword"));
    // Read before anything is written: it shows whether the password changed and is the value to
    // go back to if the server does not start.
    const QString storedPassword = GetConfValue(s::core, k::WebServerPassword, u"");
    const bool passwordChanged = password != storedPassword;

    // Working with several exchanges keeps the web server off, whatever its own box says. The
    // address and password are kept for later, while the port is cleared and the log limit goes
    // back to "5000".
    if (!on("chkboxWebServer") || on("chkboxMultiBirza")) {
        put(k::WebServerAddress, address);
        put(k::WebServerPassword, password);
        put(k::WebServer, QStringLiteral("false"));
        put(k::WebServerPort, {});
        put(k::WebLogCount, QStringLiteral("false"));
        put(k::WebLogCountValue, QStringLiteral("5000"));
        m_switchWebServer = [this] {
            if (m_server.active()) {
                m_server.deactivate();
                MainStatus.write([](MainStatusTexts& t) { t.panels[6] = QStringLiteral("Web сервер: OFF"); });
            }
        };
        return;
    }
    // An empty edit takes the port 8888; other text must be a whole number in the port range, so
    // "0" and "65536" are refused. Port 0 has to be caught because it would let the system pick a
    // port.
    QString port = c.text(QStringLiteral("edtWebServerPort")).trimmed();
    if (port.isEmpty())
        port = QStringLiteral("8888");
    bool ok = false;
    const int number = port.toInt(&ok);
    if (!ok || number < 1 || number > 65535)
        refuse(QStringLiteral("Порт Web сервера должен быть числом от 1 до 65535"));
    put(k::WebServerAddress, address);
    put(k::WebServer, QStringLiteral("true"));
    put(k::WebServerPort, port);
    const bool limited = on("chkboxWebLogCount");
    put(k::WebLogCount, onOff(limited));
    put(k::WebLogCountValue,
        limited ? QString::number(c.value(QStringLiteral("SPWebLogCount"))) : QStringLiteral("5000"));

    // The password is not in the queue on this path: the activation reads it from the file, so it
    // must be there before the queued writes. Waiting for the queue would start the server with
    // the old one.
    m_switchWebServer = [this, address, number, password, storedPassword, passwordChanged] {
        // The activation takes the password from the file (and fills an empty one there).
        if (passwordChanged)
            SetConfValue(s::core, k::WebServerPassword, password);
        // Stays true when the server already runs with the same address, port and password: an
        // ordinary save then does not restart it.
        bool started = true;
        if (!m_server.active()) {
            started = m_server.activate(address, QString::number(number));
            if (started)
                MainStatus.write([](MainStatusTexts& t) { t.panels[6] = QStringLiteral("Web сервер: ON"); });
        } else if (address != m_server.address() || number != m_server.port()) {
            // A new address or port applies at once: the status bar then names where the server listens.
            started = m_server.activate(address, QString::number(number));
        } else if (passwordChanged) {
            // The server checks the digest taken at its activation: a new password needs a new activation on the
            // binding it has.
            started = m_server.activate(m_server.address(), QString::number(m_server.port()));
        }
        // The stored password goes back to what it was, whether this step or the activation
        // changed it: with "a" stored and "b" typed, a failed start leaves "a". The refusal then
        // ends commit() before the queue, so the address and port in the file stay as they were.
        if (!started) {
            if (GetConfValue(s::core, k::WebServerPassword, u"") != storedPassword)
                SetConfValue(s::core, k::WebServerPassword, storedPassword);
            MainStatus.write([](MainStatusTexts& t) { t.panels[6] = QStringLiteral("Web сервер: OFF"); });
            refuse(QStringLiteral("Web сервер не запущен: не удается открыть порт %1. Возможно, он занят другой "
                                  "программой; укажите другой порт.")
                       .arg(number));
        }
        // An activation fills an empty password: the edit shows what is stored.
        out.webServerPasswordText = GetConfValue(s::core, k::WebServerPassword, u"");
    };
}

// Saves the general break-even percentage in one of three ways: a checked value with the box on,
// "0" when the user agrees to switch it off, or the edit's text when the user declines.
void Save::breakEven()
{
    const QString title = QStringLiteral("\"Общий % безубыточности при первом поднятии TrailingStop\"");
    const QString edit = c.text(QStringLiteral("edtProcentFirstTrailingStop"));
    const auto required = [&] {
        if (edit.isEmpty())
            refuse(QStringLiteral("Не заполнено значение ") + title);
    };
    QString stored;
    if (on("chkboxProcentFirstTrailingStop")) {
        required();
        // Text that is no number is refused with the same message as a value that is too small:
        // 0.1 is refused, 0.2 is just accepted.
        const std::optional<double> value = numbers::tryParse(edit);
        if (!value || *value < 0.2)
            refuse(QStringLiteral("Минимальный ") + title + QStringLiteral(" должен быть не менее ") +
                   QStringLiteral("0,2") + QStringLiteral("%"));
        stored = QString(edit).replace(u',', u'.');
        put(k::ProcentFirstTrailingStop, stored);
        // Modes 0 and 1 tell the caller which way was taken, switched on or switched off; when the
        // user answers no, the field keeps its initial value.
        out.firstTrailingStopMode = 0;
    } else if (uiBridge().askYesNo(
                   QStringLiteral("При отключении общего % безубыточности, автоматически для всех настроенных валютных "
                                  "пар % безубыточности будет установлен в значение по умолчанию ") +
                       QStringLiteral("0.2") +
                       QStringLiteral("%, которое можно будет сменить в настройке валютной пары") +
                       QStringLiteral("\r\r") + QStringLiteral("Продолжить?"),
                   QStringLiteral("Уточнение"), UiBridge::Icon::Question)) {
        out.firstTrailingStopMode = 1;
        stored = QStringLiteral("0");
        put(k::ProcentFirstTrailingStop, stored);
    } else {
        required();
        stored = QString(edit).replace(u'.', u',');
        put(k::ProcentFirstTrailingStop, stored);
    }
    // The value in memory is computed from the stored text, with a comma turned into a point
    // before the conversion.
    later([stored] {
        ProcentFirstTrailingStopValue = activation::procentFirstTrailingStopValue(QString(stored).replace(u',', u'.'));
    });
}

// Goes through the controls in one pass. The calls are in an order that matters in places: the
// exchange name must be settled before the per-exchange keys, and the one question to the user
// comes after the other checks.
void Save::run()
{
    if (c.bnbFeeWindowShowing)
        refuse(QStringLiteral("Открыто окно настройки комиссии BNB"));
    // The keys are neither checked nor replaced while the bot trades; the save then goes on with
    // the exchange already active.
    if (!BotRunning)
        apiKeys();
    const QString exchange = ActiveBirzaName.get();

    box(k::autorun);
    logLooks(exchange);
    if (exchange == u"YOBIT")
        // The base address is read once per run: a new host counts from the next start.
        put(k::API_YOBIT, c.text(QStringLiteral("comboxApiServerYOBIT")));
    fee(exchange);
    box(k::EXMOZeroFeeUSDT);
    // Without the BNB fee the taker and maker keys of the exchange are set to zero. With the box
    // ticked this save does not touch them.
    if (exchange == u"BINANCE" && !on("chkboxBINANCEFeeBNB")) {
        put(k::Fee_.toString() + exchange + k::FeeTakerSuffix.toString(), QStringLiteral("0"));
        put(k::Fee_.toString() + exchange + k::FeeMakerSuffix.toString(), QStringLiteral("0"));
    }
    for (QStringView key : {k::RecvWindowBinance, k::BirzaConnectTimeout, k::BirzaReadTimeout})
        spin(key);
    // Only switching the automatic purchase off is handled here: it clears the amounts and
    // notifications. With the box ticked nothing of this section is written by this save.
    if (!on("chkboxBinanceAutoBuyBNB")) {
        put(s::autobuyBNB, k::Enable, QStringLiteral("false"));
        for (QStringView key : {k::ValPair, k::CountValuta, k::OstatokBNB})
            put(s::autobuyBNB, key, {});
        for (QStringView key : {k::NotificationSMS, k::NotificationVK, k::NotificationTel})
            put(s::autobuyBNB, key, QStringLiteral("false"));
    }

    backups();

    spin(k::BuyOrderParts);
    box(k::SummOrdersBuy);
    box(k::Log);
    out.logViews = on("chkboxRELogEnable");
    spin(k::monitoring);
    box(k::DirectProcessPolling);
    // Driven by the catalogue: a key added to this section is saved without a change here,
    // provided that its entry names a check box.
    for (const cat::Entry& entry : cat::entries())
        if (entry.section == s::log)
            box(s::log, entry.key);

    if (on("chkboxCheckInternet")) {
        put(k::checkinternet, QStringLiteral("true"));
        // An empty interval is replaced by 1000, the same value that is stored when the check is
        // off.
        const QString time = c.text(QStringLiteral("edtCheckInternetTime"));
        put(k::checkinternetTime, time.isEmpty() ? QStringLiteral("1000") : time);
    } else {
        put(k::checkinternet, QStringLiteral("false"));
        put(k::checkinternetTime, QStringLiteral("1000"));
    }

    for (QStringView key : {k::LogErrorApi, k::ConfirmExit, k::ConfirmValPairDel})
        box(key);
    const bool online = c.isChecked(control(s::core, k::VisibleOnlineBots));
    put(k::VisibleOnlineBots, onOff(online));
    // The count is read when the effect runs, not when the snapshot is checked. Switched off, the
    // panel is emptied rather than left with an old figure.
    later([online] {
        MainStatus.write([&](MainStatusTexts& t) {
            t.panels[1] = online ? QStringLiteral("Онлайн: ") + QString::number(OnlineBotsCount.load()) : QString();
        });
    });

    for (QStringView key : {k::ViewBalanceInSeveralPair, k::VisibleCurrentPriceValPair, k::OverAllWindows,
                            k::HystoryBalanceWithOpenOrders, k::EnabledManualResizeSeveralPairForm,
                            k::VisibleFreezValPairCurrentPriceValPair, k::ViewScrollCurrentPriceForm})
        box(key);
    // The value is saved only with its box on; otherwise the file keeps the last one, ready for
    // the next time the box is ticked.
    if (on("chkboxViewScrollCurrentPriceForm"))
        spin(k::ViewScrollCurrentPriceFormValue);

    const bool stopLossView = on("chkboxKomissiyaBirzaStopLossViewEnabled");
    put(k::KomissiyaBirzaStopLossViewEnabled, onOff(stopLossView));
    // The dependent switch is forced off with its parent, so that the file does not hold an option
    // whose main switch is off.
    put(k::KomissiyaBirzaStopLossView, stopLossView ? onOff(on("chkboxKomissiyaBirzaStopLossView")) : onOff(false));
    // Only the header cell: the rows below are the open orders the parser keeps.
    later([stopLossView] {
        // Row 0 holds the column titles and must exist when this runs, as it is addressed without
        // a check.
        HomeForm.SG.change([&](QVector<OpenOrdersWorkTable::Row>& rows) {
            rows[0][OpenOrdersWorkTable::StopLoss] =
                stopLossView ? QStringLiteral("StopLoss + профит") : QStringLiteral("StopLoss");
            return true;
        });
    });
    spin(k::KomissiyaBirzaStopLossViewEnabledValue);
    spin(k::KomissiyaBirzaTrailingStopViewEnabledValue);

    // The autorun entry: its two boxes do not end the save.
    later([autorun = on("chkboxAutorunBot")] {
        if (autorun) {
            AutorunBot(QStringLiteral("add"));
            if (!AutorunBot(QStringLiteral("exist")))
                uiBridge().messageBox(QStringLiteral("Не удалось добавить бота в автозагрузку\r\rЗапустите бота от "
                                                     "имени Администратора"),
                                      CaptionWriteError.toString(), UiBridge::Icon::Error);
        } else {
            AutorunBot(QStringLiteral("del"));
            if (AutorunBot(QStringLiteral("exist")))
                uiBridge().messageBox(QStringLiteral("Не удалось удалить бота из автозагрузки\r\rЗапустите бота от "
                                                     "имени Администратора"),
                                      CaptionWriteError.toString(), UiBridge::Icon::Error);
        }
    });

    balanceView(exchange);

    // The track bar runs opposite to the delay: position 1 gives 1000 and position 1000 gives 1.
    // The same number goes to the file and to SpeedDelay.
    const qint64 speed = 1001 - c.value(QStringLiteral("TrackBarSpeedBot"));
    put(k::Speed, QString::number(speed));
    later([speed] { SpeedDelay = int(speed); });

    // At least one way of handling orders below the limit must be chosen. Switched off, only the
    // switch is written and the chosen way stays in the file.
    if (on("chkboxAutoSellOrderMinimal")) {
        const bool now = on("chkboxOrderMinimalTypeSellNow");
        const bool accumulate = on("chkboxOrderMinimalTypeSellAccumulation");
        if (!now && !accumulate)
            refuse(QStringLiteral("Не задан параметр что делать с ордерами \"меньше лимита\""));
        put(k::AutoSellOrderMinimal, QStringLiteral("true"));
        if (now)
            put(k::OrderMinimalSellType, QStringLiteral("продажа"));
        // With both boxes ticked the type is queued twice, and accumulation, being queued last, is
        // what the file ends up with.
        if (accumulate) {
            put(k::OrderMinimalSellType, QStringLiteral("накопление"));
            if (on("RBTypeOrderMinimalMAX"))
                put(k::OrderMinimalType, QStringLiteral("макс"));
            if (on("RBTypeOrderMinimalAVG"))
                put(k::OrderMinimalType, QStringLiteral("средняя"));
        }
    } else {
        put(k::AutoSellOrderMinimal, QStringLiteral("false"));
    }

    spin(k::FreezEnableDIsableValue);
    box(k::AutoCancelOrderBuyDelValPair);
    box(k::HomeFormSaveRazmer);
    // The window size comes from the snapshot and is stored only when remembering it is switched
    // on.
    if (c.isChecked(control(s::core, k::HomeFormSaveRazmer))) {
        put(k::HomeFormWidth, QString::number(c.homeWidth));
        put(k::HomeFormHeight, QString::number(c.homeHeight));
    }
    box(k::NoVisibleNullBalance);

    sounds();

    for (const auto& [section, key] :
         {std::pair{s::sms_notification, k::API_ID}, std::pair{s::sms_notification, k::Phone},
          std::pair{s::vk_notification, k::VK_ID}, std::pair{s::telegram_notification, k::username}})
        put(section, key, c.text(control(section, key)));

    for (QStringView key :
         {k::StopLossFreez, k::StopLossFreezAll, k::StopLossMinusProfit, k::CheckKomissiyaBirzaAddValPair})
        box(key);
    const QString delay = c.text(QStringLiteral("edtDelay"));
    // The delay has no switch of its own in the file: "0" stands both for the box being off and
    // for an empty edit.
    put(k::OrdersDelay, on("chkboxDelay") && !delay.isEmpty() ? delay : QStringLiteral("0"));
    for (QStringView key : {k::BalanceShortCheck, k::CheckDepoShortActive, k::BalanceCheck})
        box(key);

    proxy();

    // Tells the caller that the web server box no longer matches what is saved, since webServer()
    // below stores the server as off in this combination.
    if (on("chkboxMultiBirza") && on("chkboxWebServer"))
        out.untickWebServer = true;
    webServer();

    const bool all = on("chkboxProcentDepoAll");
    const bool fiks = on("chkboxProcentDepoFiks");
    if (!all && !fiks)
        refuse(QStringLiteral("Не выбран параметр \"% от депо\" "));
    // If both boxes are ticked, the block for "Fiks" below queues the same three keys again and so
    // wins.
    if (all) {
        put(k::ProcentDepoType, QStringLiteral("All"));
        put(k::ProcentDepoAutoFiks, QStringLiteral("false"));
        put(k::IgnorFIksDepoAddBuyLongOrder, QStringLiteral("false"));
    }
    if (fiks) {
        put(k::ProcentDepoType, QStringLiteral("Fiks"));
        box(k::ProcentDepoAutoFiks);
        box(k::IgnorFIksDepoAddBuyLongOrder);
    }

    box(k::InfoNewVersion);
    const bool autoUpdate = on("chkboxAutoUpdate");
    put(k::AutoUpdate, onOff(autoUpdate));
    // Keeping the old version is stored as on only together with automatic update itself.
    put(k::AutoUpdateSaveOldVersion, onOff(autoUpdate && on("chkboxAutoUpdateSaveOldVersion")));
    for (QStringView key : {k::AutoCancelOrderBuyLong, k::AutoDisableOrdersBuyFreez, k::CheckPriceOrder})
        box(key);

    if (on("chkboxChangeProcentProfit")) {
        put(k::ChangeProcentProfit, QStringLiteral("true"));
        // An empty edit means 1. Otherwise the point form, "1.5" for "1,5", is stored and also
        // handed back to the caller in changeProfitText.
        const QString profit = c.text(QStringLiteral("edtChangeProfitProcent"));
        if (profit.isEmpty()) {
            put(k::ChangeProcentProfitValue, QStringLiteral("1"));
        } else {
            out.changeProfitText = QString(profit).replace(u',', u'.');
            put(k::ChangeProcentProfitValue, *out.changeProfitText);
        }
    } else {
        put(k::ChangeProcentProfit, QStringLiteral("false"));
        put(k::ChangeProcentProfitValue, {});
    }

    box(k::MultiBirza);

    box(k::Housekeeping);
    // Each row is a switch, its number and the number stored while the switch is off. Unlike some
    // values above, these do not survive switching off: a limit of 300 under AutoClearLog becomes
    // 500 in the file.
    for (const auto& [key, valueKey, off] : {std::tuple{k::CompressedBD, k::CompressedBDValue, "25600"},
                                             std::tuple{k::AutoClearLog, k::AutoClearLogValue, "500"},
                                             std::tuple{k::AutoClearLogPump, k::AutoClearLogValuePump, "1000"}}) {
        const bool isOn = c.isChecked(control(s::core, key));
        put(key, onOff(isOn));
        if (isOn)
            spin(valueKey);
        else
            put(valueKey, L(off));
    }

    if (on("chkboxLimitPeriodTimeLog")) {
        put(k::TimePeriodLogEnable, QStringLiteral("true"));
        spin(k::TimePeriodLogValue);
        put(k::TimePeriodLogDate, c.text(control(s::core, k::TimePeriodLogDate)));
    } else {
        // Switched off, the period goes back to 7 days; the unit is stored as a word, not as a
        // code.
        put(k::TimePeriodLogEnable, QStringLiteral("false"));
        put(k::TimePeriodLogValue, QStringLiteral("7"));
        put(k::TimePeriodLogDate, QStringLiteral("день"));
    }
    // The age limit for backups needs backups themselves to be on; with chkboxBackup off it is
    // stored as off, whatever its own box says.
    if (on("chkboxLimitPeriodTimeBackup") && on("chkboxBackup")) {
        put(k::TimePeriodBackupEnable, QStringLiteral("true"));
        spin(k::TimePeriodBackupValue);
        put(k::TimePeriodBackupDate, c.text(control(s::core, k::TimePeriodBackupDate)));
    } else {
        put(k::TimePeriodBackupEnable, QStringLiteral("false"));
        put(k::TimePeriodBackupValue, QStringLiteral("7"));
        put(k::TimePeriodBackupDate, QStringLiteral("день"));
    }

    spin(s::HouseKeeping, k::DaysHouseKeeping);
    spin(s::HouseKeeping, k::DaysHouseKeepingLog);
    box(k::LastGroupRazryadnostPumpEnabled);
    box(k::NextPump);
    if (on("chkboxNextPump"))
        spin(k::NextPumpValue);
    box(k::SellOrderPumpNow);
    if (on("chkboxSellOrderPumpNow"))
        spin(k::SellOrderPumpNowValue);
    put(k::TimeClinePump, c.text(control(s::core, k::TimeClinePump)));
    for (QStringView key :
         {k::KorrectProcentProfit, k::NoFindOpenOrderStartBotYOBIT, k::EnableProcentAllDownShort, k::CheckLimitsOrders})
        box(key);

    const QString minDown = c.text(QStringLiteral("edtMinProcentDownShort"));
    // A ticked box with an empty edit counts as off. In the off case the hint shows 0.5, while the
    // percentage key itself is not rewritten.
    if (on("chkboxMinProcentDownShort") && !minDown.isEmpty()) {
        const QString stored = QString(minDown).replace(u',', u'.');
        put(k::MinProcentDownShort, QStringLiteral("true"));
        put(k::MinProcentDownShortValue, stored);
        later([stored] { ShortMinProcentDownKursHint(stored); });
    } else {
        later([] { ShortMinProcentDownKursHint(QStringLiteral("0.5")); });
        put(k::MinProcentDownShort, QStringLiteral("false"));
    }

    // The last step of run() that can refuse, and the one that may ask a question: the user is
    // asked only after the checks before it have passed. It is skipped when the unit state does
    // not mark the percentage as edited.
    if (SettingUnitState.ProcentFirstTrailingStopEdit)
        breakEven();

    for (QStringView key : {k::AutoSellOldOrdersHistory, k::CheckCountQuantityOrderSell, k::EnableShortFirstSell,
                            k::IconEnable, k::ResetTradingCycle, k::AllowLowBalance})
        box(key);

    if (on("chkCheckFreeSpaceDrive")) {
        put(s::FreeSpaceDrive, k::Enabled, QStringLiteral("true"));
        spin(s::FreeSpaceDrive, k::FreeSpaceCheckValue);
    } else {
        put(s::FreeSpaceDrive, k::Enabled, QStringLiteral("false"));
        // The limit is put back to the catalogue default. The entry is dereferenced unchecked, so
        // this key must stay in the catalogue.
        put(s::FreeSpaceDrive, k::FreeSpaceCheckValue,
            cat::defaultText(*cat::find(s::FreeSpaceDrive, k::FreeSpaceCheckValue)));
    }
    box(s::deb, k::enabled);
    box(k::Emul);
}

// Must follow a run() that returned normally. The steps that may refuse go first; the effects go
// last because the balance effect reads its currency back from the file.
void Save::commit()
{
    if (m_switchWebServer)
        m_switchWebServer();
    if (m_storeKeys)
        m_storeKeys();
    // There is no way back from here: if a write throws, the earlier ones stay in the file, the
    // later ones are dropped and no effect runs.
    for (const Write& w : m_writes)
        SetConfValue(w.section, w.key, w.value);
    for (const std::function<void()>& effect : m_effects)
        effect();
}

} // namespace

bool isIpAddress(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    if (text.isEmpty() || bytes.size() != text.size())
        return false;
    // The parsed address is thrown away. The IPv6 type is the larger of the two, so one buffer
    // serves both attempts.
    in6_addr buffer{};
    return inet_pton(AF_INET, bytes.constData(), &buffer) == 1 || inet_pton(AF_INET6, bytes.constData(), &buffer) == 1;
}

// Runs one save and turns whatever ends it into an Outcome: refusal is filled in the two handlers
// and not on the normal path, where a balance that could not be read only brings a warning.
Outcome saveSettings(const Controls& controls, const WebServer& server, const ExchangeCalls& calls)
{
    Outcome out;
    Save save(controls, server, calls, out);
    try {
        save.run();
        save.commit();
    } catch (const Refusal& refusal) {
        // Nothing of the refused save counts: the window applies none of it.
        out = Outcome{};
        // The text is set after the reset, which would otherwise wipe it; flags set before the
        // refusal, such as untickWebServer, are gone.
        out.refusal = refusal.text;
        uiBridge().restoreCursor();
        uiBridge().messageBox(refusal.text, CaptionWriteError.toString(), UiBridge::Icon::Error);
        return out;
    } catch (const std::exception& error) {
        // A file that cannot be written ends the save with the keys so far written.
        out.refusal = QStringLiteral("Не удалось сохранить настройки: %1").arg(QString::fromUtf8(error.what()));
        // Here the outcome is not reset, in contrast to a refusal: keysStored may already be true,
        // because the keys are stored before the queued writes.
        AddLog(QStringLiteral("ОШИБКА! Не удалось сохранить настройки: %1"), {QString::fromUtf8(error.what())});
        uiBridge().restoreCursor();
        uiBridge().messageBox(out.refusal, CaptionWriteError.toString(), UiBridge::Icon::Error);
        return out;
    }
    // At the start-up an exchange found out of reach ends the start in the start-up's own box, which says why: this
    // one would promise a start that does not come.
    const bool startEnds = uiBridge().startupWindowVisible() && !startup::exchangeOutOfReach().isEmpty();
    if (!out.balanceFailure.isEmpty() && !startEnds) {
        // Everything is stored; only the figure waits for the exchange.
        uiBridge().restoreCursor();
        uiBridge().messageBox(QStringLiteral("Биржа недоступна: %1. Ключи сохранены, баланс будет проверен при запуске")
                                  .arg(out.balanceFailure),
                              QStringLiteral("Информация"), UiBridge::Icon::Warning);
    }
    // Both conditions are needed: an exchange was chosen and a switch to it was requested. The
    // start of the new exchange comes after the save, so that it finds the new settings in the
    // file.
    if (SettingUnitState.SelectedBirza && BirzaChangeRequested) {
        out.reinitialised = settingunit::reinitialiseChosenExchange(calls.initialise);
    } else {
        // A choice without a switch asked from this window is the start-up dialog's: no reason to stay open (while
        // trading no keys are stored, and nothing else would close the window).
        out.closeWindow = true;
    }
    return out;
}

} // namespace settingssave
