// The settings window's messenger tests, the remote Telegram command permission and the BNB fee switches.

#include "ui/settings/SettingUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Core.h"
#include "database/RemoteService.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/notifications/Messengers.h"
#include "settings/SettingUnitState.h"
#include "ui/main/FormAutoBuyBNB.h"
#include "ui/main/FormBinanceKomissiyaBNB.h"
#include "ui/settings/Controls.h"
#include "ui/settings/SettingsKit.h"
#include "ui/startup/ProgressBarForm.h"

namespace {

const QString NoUserName = QStringLiteral("Не заполнено поле username");
const QString NoVKID = QStringLiteral("Не заполнено поле VK_ID");
const QString SaveFailed = QStringLiteral("Возникла ошибка при сохранении параметра, попробуйте еще раз");
// "ОК" in Cyrillic letters.
const QString ResultOk = QStringLiteral("Результат: ОК");
// The mark by which a failed send is recognised: both messenger tests search the reply text for
// it. Changing it here without the senders would make their failures look like successes.
const QString ErrorMark = QStringLiteral("ОШИБКА");

// Returns void so that a handler can report and leave in one statement, as in "return
// errorBox(...)".
void errorBox(const QString& text)
{
    uiBridge().messageBox(text, settingskit::CaptionError.toString(), UiBridge::Icon::Error);
}
void successBox()
{
    uiBridge().messageBox(ResultOk, settingskit::CaptionSuccess.toString(), UiBridge::Icon::Information);
}

QString version()
{
    return QString::fromStdString(core::GetCurrentBotVersion());
}

// Raised for the VK test's duration, also when a request throws.
class VKTestModeGuard
{
public:
    VKTestModeGuard() { VKTestMode = true; }
    // Lowers the flag whatever it was before, so guards must not be nested: the inner one would
    // end the outer one's test mode.
    ~VKTestModeGuard() { VKTestMode = false; }
    // A copy's destructor would lower the flag while the test is still running.
    VKTestModeGuard(const VKTestModeGuard&) = delete;
    VKTestModeGuard& operator=(const VKTestModeGuard&) = delete;
};

} // namespace

// ------------------------------------------------------------------ messengers

void TSettingUnit::wireMessengers()
{
    // textChanged is also emitted by setText, so a name put in by code is normalised like a typed
    // one.
    connect(edtTelegramUserName, &QLineEdit::textChanged, this, [this] { edtTelegramUserNameChange(); });
    connect(findChild<QPushButton*>(QStringLiteral("btnTelegramTest")), &QPushButton::clicked, this,
            [this] { btnTelegramTestClick(); });
    connect(findChild<QPushButton*>(QStringLiteral("btnVKTest")), &QPushButton::clicked, this,
            [this] { btnVKTestClick(); });
    settingskit::onClick(findChild<QCheckBox*>(QStringLiteral("chkboxAllowTelegramCommand")), this,
                         [this] { chkboxAllowTelegramCommandClick(); });
    findChild<QCheckBox*>(QStringLiteral("chkboxAllowTelegramCommand"))
        ->setToolTip(QStringLiteral("Включение возможности отправлять и получать команды через telegram \r\n\r\n"
                                    "доступные команды:\r\n/status - узнать время онлайн"));
}

// Puts "@" in front if the text has none and removes spaces. Its own setText calls it again, and
// the comparison ends that second pass: "ivan k" becomes "@ivank", which then comes out unchanged.
// An emptied field turns into "@", which is why the checks elsewhere treat a length of 1 as no
// name.
void TSettingUnit::edtTelegramUserNameChange()
{
    QString text = edtTelegramUserName->text();
    if (!text.contains(u'@'))
        text.prepend(u'@');
    text.remove(u' ');
    if (text == edtTelegramUserName->text())
        return;
    edtTelegramUserName->setText(text);
    edtTelegramUserName->setCursorPosition(int(text.size()));
}

void TSettingUnit::btnTelegramTestClick()
{
    if (edtTelegramUserName->text().size() < 2)
        return errorBox(NoUserName);
    QString reply;
    {
        // The inner block ends the hourglass before a result box opens.
        settingskit::HourglassCursor hourglass;
        try {
            reply = SendMessageTelegram(QStringLiteral("Привет, я Korvex v.") + version(), 0);
        } catch (const std::exception& error) {
            // An exception is turned into a reply carrying the error mark, so it takes the same
            // path below as a failure reported in the reply.
            reply = ErrorMark + QStringLiteral(" Telegram! ") + QString::fromUtf8(error.what());
        }
    }
    if (reply.contains(ErrorMark))
        errorBox(QStringLiteral("Результат: \r") + reply);
    else
        successBox();
}

// Uses the ID now in the field, saved or not. Failure can arrive in two ways, as an exception from
// the name lookup or the sending, or as a reply containing the error mark, and both end in an
// error box.
void TSettingUnit::btnVKTestClick()
{
    const QString id = edtVKID->text();
    if (id.isEmpty())
        return errorBox(NoVKID);
    VKTestModeGuard testMode;
    settingskit::HourglassCursor hourglass;
    QString reply;
    try {
        const QString name = GetVKUserFirstName(id);
        reply = SendMessageVK(QStringLiteral("Привет, ") + name + QStringLiteral(", я Korvex v.") + version(), id);
    } catch (const messengers::SendError& error) {
        // The cursor object lives until the function returns, so it is restored by hand before the
        // box; otherwise the box would open under the hourglass.
        hourglass.restore();
        return errorBox(QStringLiteral("Тестовое сообщение VK не отправлено: ") + error.message());
    } catch (const std::exception& error) {
        hourglass.restore();
        return errorBox(QStringLiteral("Тестовое сообщение VK не отправлено: ") + QString::fromUtf8(error.what()));
    }
    hourglass.restore();
    // The missing-permission reply is looked for before the general error, because the user can
    // cure it by writing to the group; the message names the group's page from the settings.
    if (!reply.contains(ErrorMark))
        successBox();
    else if (reply.contains(u"send messages for users without permission"))
        errorBox(QStringLiteral("Для отправки сообщений необходимо написать любое сообщение в группу ") +
                 GetConfValue(conf::section::core, conf::key::CommunityPage, u"") +
                 QStringLiteral(" через форму на сайте"));
    else
        errorBox(QStringLiteral("Результат: ") + reply);
}

void TSettingUnit::chkboxAllowTelegramCommandClick()
{
    // While the window loads its controls, a change of the box is not the user's wish and must not
    // alter the stored permission.
    if (!SettingUnitState.LoadingFinishForm)
        return;
    auto* box = findChild<QCheckBox*>(QStringLiteral("chkboxAllowTelegramCommand"));
    const QString name = edtTelegramUserName->text();
    if (!box->isChecked()) {
        // A failed removal is reported, but the box stays clear.
        if (!GetAllowTelegramCommand(QStringLiteral("del"), name))
            errorBox(SaveFailed);
        return;
    }
    // A length of 1 is the bare "@" of an empty field. This case and a failed "add" both fall
    // through to the clearing of the box; a successful "add" returns before it.
    if (name.size() <= 1) {
        errorBox(NoUserName);
    } else if (GetAllowTelegramCommand(QStringLiteral("add"), name)) {
        return;
    } else {
        errorBox(SaveFailed);
    }
    // Clearing runs the removal as a user's click would.
    box->setChecked(false);
}

// The operation is "add" or "del". The result starts as false and is written through a reference
// from inside the wait window's work, so that work must be finished when WaitWindow returns.
bool TSettingUnit::GetAllowTelegramCommand(const QString& operation, const QString& userName)
{
    settingskit::HourglassCursor hourglass;
    bool done = false;
    WaitWindow(QStringLiteral("Обновление данных"),
               [&] { done = remoteservice::setTelegramCommandPermission(operation, userName); });
    return done;
}

// ------------------------------------------------------------------ BNB fee

void TSettingUnit::wireBNB()
{
    settingskit::onClick(chkboxBINANCEFeeBNB, this, [this] { chkboxBINANCEFeeBNBClick(); });
    settingskit::onClick(chkboxBinanceAutoBuyBNB, this, [this] { chkboxBinanceAutoBuyBNBClick(); });
    auto* link = findChild<QLabel*>(QStringLiteral("lblKomissiyaBNBShow"));
    link->setToolTip(QStringLiteral("Настройка комиссии BNB (Taker и Maker )"));
    // The press handler tests the enabled state itself, since the fee switch disables this label
    // when the BNB fee is off.
    settingskit::onPress(link, this, [this, link] {
        if (link->isEnabled())
            lblKomissiyaBNBShowClick();
    });
}

// Switches between two ways of stating the fee. Off, the plain fee field is editable and reset to
// 0.1, and the automatic purchase is cleared; on, the field is locked at 0 and the exchange's
// stored taker and maker rates are checked instead.
void TSettingUnit::chkboxBINANCEFeeBNBClick()
{
    auto* caption = findChild<QWidget*>(QStringLiteral("Label16"));
    auto* fee = findChild<QLineEdit*>(QStringLiteral("edtFee_BINANCE"));
    auto* link = findChild<QWidget*>(QStringLiteral("lblKomissiyaBNBShow"));
    if (!chkboxBINANCEFeeBNB->isChecked()) {
        // Cleared quietly: the purchase window must not open for it.
        SettingUnitState.ShowFormBNB = false;
        chkboxBinanceAutoBuyBNB->setChecked(false);
        // Must be raised again straight after the change, or the purchase box would ignore the
        // user's later clicks.
        SettingUnitState.ShowFormBNB = true;
        link->setEnabled(false);
        caption->setEnabled(true);
        fee->setEnabled(true);
        fee->setText(QStringLiteral("0.1"));
        return;
    }
    chkboxBinanceAutoBuyBNB->setEnabled(true);
    link->setEnabled(true);
    const QString exchange = ActiveBirzaName.get();
    // A rate that was never stored reads as "0", so the first use opens the fee window. The test
    // compares text and either rate is enough: taker "0.075" with no maker stored still opens it.
    const QString taker =
        GetConfValue(conf::section::core, settingskit::builtName({u"Fee_", exchange, u"_Taker"}), u"0");
    const QString maker =
        GetConfValue(conf::section::core, settingskit::builtName({u"Fee_", exchange, u"_Maker"}), u"0");
    SettingUnitState.ShowFormBinanceKomissiyaBNB = taker == u"0" || maker == u"0";
    if (SettingUnitState.ShowFormBinanceKomissiyaBNB)
        lblKomissiyaBNBShowClick();
    caption->setEnabled(false);
    fee->setEnabled(false);
    fee->setText(QStringLiteral("0"));
}

void TSettingUnit::chkboxBinanceAutoBuyBNBClick()
{
    // Code that changes the box without wanting the window lowers ShowFormBNB around the change.
    if (!SettingUnitState.ShowFormBNB)
        return;
    // Every change by the user opens the purchase window with the box clear; its closing ticks the box after a save.
    if (chkboxBinanceAutoBuyBNB->isChecked()) {
        // This change calls the handler again with the box clear, and that inner call shows the
        // window modally. The return below then keeps the outer call from opening it a second
        // time. Unticking a ticked box skips this branch and opens the window directly.
        chkboxBinanceAutoBuyBNB->setChecked(false);
        return;
    }
    if (!m_companions.autoBuyBNB)
        return notConnected("TFormAutoBuyBNB");
    showModally(m_companions.autoBuyBNB);
}

// Reached from the link and from the fee switch when a rate is missing; without the window it just
// logs, and the fee switch carries on.
void TSettingUnit::lblKomissiyaBNBShowClick()
{
    if (!m_companions.bnbFee)
        return notConnected("TFormBinanceKomissiyaBNB");
    settingskit::showOver(m_companions.bnbFee, this);
    settingskit::placeAtCursor(m_companions.bnbFee, settingskit::Corner::TopLeft);
}
