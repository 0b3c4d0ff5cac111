/*
 * Lets the user pick a paying currency, a deposit and a BNB rest, checks them against the exchange
 * limits and stores them as settings. A show fills the list and the fields, picking a currency
 * updates the labels, and the button validates, writes and closes. The list and SLBalance are
 * filled in the same pass, so a picked currency can be looked up there by its code. Closing by any
 * route passes through FormClose, which hands the run-wide save flag to the registered callback.
 */
#include "ui/main/FormAutoBuyBNB.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/notifications/Messengers.h"
#include "services/views/UiBridge.h"
#include "trading/ordercreate/BuyPrice.h"
#include "ui/main/CoinIcons.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/SettingsKit.h"

namespace {

const QString Bnb = QStringLiteral("BNB");

QString setting(QStringView key, QStringView fallback = {})
{
    return GetConfValue(conf::section::autobuyBNB, key, fallback);
}

// A notice box: enabled and ticked by its setting while its messenger is set up, else off and "(не настроено)".
void prepareNotice(QCheckBox* box, const QString& caption, bool configured, QStringView key)
{
    // A box switched off here is also unticked, and Button1Click reads the tick alone, so saving
    // while the messenger is not set up stores "false" for its notice.
    box->setEnabled(configured);
    box->setText(configured ? caption : caption + QStringLiteral(" (не настроено)"));
    box->setChecked(configured && setting(key, u"false") == u"true");
}

QLabel* textLabel(QWidget* parent, const QString& text, int left, int top, int width)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(left, top, width, 20);
    return label;
}

} // namespace

TFormAutoBuyBNB::TFormAutoBuyBNB(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormAutoBuyBNB"));
    setWindowTitle(QStringLiteral("Настройка автопокупки BNB"));

    auto* settings = new QGroupBox(QStringLiteral(" Настройка "), this);
    settings->setGeometry(8, 8, 344, 176);
    textLabel(settings, QStringLiteral("Доступная валюта"), 12, 22, 150);
    comboxAutoBuyBNB = new QComboBox(settings);
    comboxAutoBuyBNB->setObjectName(QStringLiteral("comboxAutoBuyBNB"));
    comboxAutoBuyBNB->setMaxVisibleItems(20);
    comboxAutoBuyBNB->setGeometry(12, 42, 150, 24);
    CoinIcons::instance().registerComboBox(comboxAutoBuyBNB);
    lblFreeBalance = textLabel(settings, {}, 172, 44, 164);
    lblFreeBalance->setObjectName(QStringLiteral("lblFreeBalance"));
    QFont bold = lblFreeBalance->font();
    bold.setBold(true);
    lblFreeBalance->setFont(bold);
    // The balance label has no text until a currency is picked; comboxAutoBuyBNBChange shows it
    // and FormClose hides it again.
    lblFreeBalance->hide();
    lblInfo = textLabel(settings, QStringLiteral("Депо валюты на которое покупать BNB"), 12, 74, 320);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    edtFreeValuta = new QLineEdit(settings);
    edtFreeValuta->setObjectName(QStringLiteral("edtFreeValuta"));
    edtFreeValuta->setGeometry(12, 94, 150, 22);
    STVal = textLabel(settings, {}, 168, 94, 80);
    STVal->setObjectName(QStringLiteral("STVal"));
    textLabel(settings, QStringLiteral("Остаток BNB при котором наступит покупка"), 12, 122, 320);
    edtLimitBNB = new QLineEdit(settings);
    edtLimitBNB->setObjectName(QStringLiteral("edtLimitBNB"));
    edtLimitBNB->setGeometry(12, 142, 150, 22);
    textLabel(settings, Bnb, 168, 142, 80);
    // Amounts only, so that a saved amount always converts where the purchase reads it.
    for (QLineEdit* edit : {edtFreeValuta, edtLimitBNB})
        settingskit::installKeyFilter(edit, settingskit::KeyFamily::Decimal);

    auto* notices = new QGroupBox(QStringLiteral(" Оповещение   "), this);
    notices->setGeometry(8, 190, 344, 76);
    chkboxNotificationVK = new QCheckBox(QStringLiteral("ВКонтакте"), notices);
    chkboxNotificationVK->setObjectName(QStringLiteral("chkboxNotificationVK"));
    chkboxNotificationVK->setGeometry(12, 22, 320, 22);
    chkboxNotificationTelegram = new QCheckBox(QStringLiteral("Telegram"), notices);
    chkboxNotificationTelegram->setObjectName(QStringLiteral("chkboxNotificationTelegram"));
    chkboxNotificationTelegram->setGeometry(12, 46, 320, 22);
    Button1 = new QPushButton(QStringLiteral("Сохранить и закрыть"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 274, 344, 30);
    setFixedSize(360, 312);

    // The handler runs on index changes made by code as well as by the user, which is why FormShow
    // blocks the signals of the list while it refills it.
    connect(comboxAutoBuyBNB, &QComboBox::currentIndexChanged, this, &TFormAutoBuyBNB::comboxAutoBuyBNBChange);
    connect(Button1, &QPushButton::clicked, this, &TFormAutoBuyBNB::Button1Click);
}

void TFormAutoBuyBNB::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFormAutoBuyBNB::closeEvent(QCloseEvent* event)
{
    // Both the title bar's close box and the close() in Button1Click arrive here, so the report is
    // sent whether or not the user saved.
    FormClose();
    QWidget::closeEvent(event);
}

// Rebuilds the whole state of the window from the settings, balances and pairs of the moment. The
// paying currency saved earlier is not selected again, so the user has to pick one before each
// save, while the deposit and the rest come back as they were stored.
void TFormAutoBuyBNB::FormShow()
{
    settingskit::HourglassCursor hourglass;
    {
        const QSignalBlocker quiet(comboxAutoBuyBNB);
        comboxAutoBuyBNB->clear();
    }
    prepareNotice(chkboxNotificationVK, QStringLiteral("ВКонтакте"), !SettingUnitMessengerFields.edtVKID.get().isEmpty(),
                  conf::key::NotificationVK);
    prepareNotice(chkboxNotificationTelegram, QStringLiteral("Telegram"),
                  !SettingUnitMessengerFields.edtTelegramUserName.get().isEmpty(), conf::key::NotificationTel);

    // Emptied before the loop because the entries are appended; without this a second fill would
    // keep the old balances in front, and the lookup, which stops at the first match, would show
    // those.
    SLBalance.clear();
    QStringList offered;
    const QStringList pairs = ArrayValutnayaPara.get();
    for (const QString& currency : ArrayCriptovaluta.get()) {
        // BNB cannot pay for itself.
        if (currency == Bnb)
            continue;
        // A balance that does not parse counts as 0 and drops the currency from the list, just as
        // an empty balance does.
        const double balance = numbers::tryParse(ViewBalanceStore.balance(currency)).value_or(0);
        // The exact pair: a longer code that begins with this one ("BNB/USDT" for USD) is no pair of it.
        if (balance <= 0 || !pairs.contains(QStringLiteral("BNB/") + currency))
            continue;
        // An entry reads like "USDT;125.5": the code stands before the first semicolon and the
        // balance after it, which is how comboxAutoBuyBNBChange takes it apart.
        SLBalance.append(currency + u';' + numbers::shortest(balance));
        offered.append(currency);
    }
    {
        // Nothing is chosen until the user picks a currency.
        const QSignalBlocker quiet(comboxAutoBuyBNB);
        // Adding items to an empty combo box makes Qt select the first one. With signals on, the
        // handler would then show that currency's balance and name although the index goes back to
        // -1 on the next line.
        comboxAutoBuyBNB->addItems(offered);
        comboxAutoBuyBNB->setCurrentIndex(-1);
    }
    edtFreeValuta->setText(setting(conf::key::CountValuta));
    edtLimitBNB->setText(setting(conf::key::OstatokBNB));
    edtLimitBNB->setToolTip(QStringLiteral("Остаток на балансе ") + ViewBalanceStore.balance(Bnb) +
                            QStringLiteral(" BNB"));
}

void TFormAutoBuyBNB::comboxAutoBuyBNBChange()
{
    // The text is empty while the index is -1, and then there is no currency to describe.
    const QString currency = comboxAutoBuyBNB->currentText();
    if (currency.isEmpty())
        return;
    lblFreeBalance->show();
    for (const QString& entry : std::as_const(SLBalance)) {
        // For "USDT;125.5" section 0 is "USDT" and the rest is "125.5". Comparing the whole code
        // keeps a currency from matching a longer one that starts with the same letters.
        if (entry.section(u';', 0, 0) != currency)
            continue;
        lblFreeBalance->setText(entry.section(u';', 1) + u' ' + currency);
        lblInfo->setText(QStringLiteral("Депо ") + currency + QStringLiteral(" на которое покупать BNB"));
        STVal->setText(currency);
        break;
    }
}

// Validates from the cheapest check to the dearest: a currency, two filled fields, the minimum
// order sum, then the quantity the deposit buys. A refusal shows its message and returns before
// anything is written, leaving the window open with the input intact.
void TFormAutoBuyBNB::Button1Click()
{
    const auto refuse = [](const QString& text) {
        uiBridge().messageBox(text, settingskit::CaptionWriteError.toString(), UiBridge::Icon::Error);
    };
    const QString currency = comboxAutoBuyBNB->currentText();
    if (currency.isEmpty()) {
        refuse(QStringLiteral("Не выбрана доступная валюта"));
        return;
    }
    if (edtFreeValuta->text().isEmpty()) {
        refuse(QStringLiteral("Не указано депо валюты на которую покупать BNB"));
        return;
    }
    if (edtLimitBNB->text().isEmpty()) {
        refuse(QStringLiteral("Не указан остаток BNB при котором наступит покупка"));
        return;
    }
    const QString exchange = ActiveBirzaName.get();
    const QString pair = QStringLiteral("BNB/") + currency;
    // Text that is no number becomes 0, so it is refused below whenever the pair has a positive
    // minimum.
    const double deposit = numbers::tryParse(edtFreeValuta->text()).value_or(0);
    const double minimum = GetMinNotional(pair, exchange);
    // The minimum itself is accepted: with a minimum of 5 a deposit of 4.99 is refused and 5
    // passes.
    if (deposit < minimum) {
        refuse(QStringLiteral("Минимальное депо ") + numbers::format(minimum, u"0.########") + u' ' + currency);
        return;
    }
    // The "0" stays if the price throws, so the quantity check below refuses the deposit for any
    // positive minimum quantity instead of the exception leaving the click handler.
    QString quantity = QStringLiteral("0");
    try {
        quantity = GetQuantityBySumma(GetCurrentBuyBirza(pair, exchange), deposit);
    } catch (const numbers::NumberFormatError&) {
        // A stored price that is no number buys nothing.
    }
    const double minQuantity = GetLimitsMinQuantity(pair, exchange);
    // The sum check alone is not enough, because the quantity also depends on the current price.
    // With a minimum quantity of 0.01, a deposit that buys 0.009 BNB is refused and one that buys
    // 0.01 passes.
    if (numbers::tryParse(quantity).value_or(0) < minQuantity) {
        refuse(QStringLiteral("Минимальная покупка ") + numbers::format(minQuantity, u"0.#########") +
               QStringLiteral(" BNB, а с текущим депо можно купить только ") + quantity +
               QStringLiteral(" BNB. Увеличивайте депо"));
        return;
    }
    QString depositText = edtFreeValuta->text();
    QString floorText = edtLimitBNB->text();
    // Amounts are stored with a decimal point whichever separator was typed: "12,5" is written as
    // "12.5". The edits themselves keep the user's text.
    depositText.replace(u',', u'.');
    floorText.replace(u',', u'.');
    const auto flag = [](const QCheckBox* box) { return box->isChecked() ? u"true" : u"false"; };
    const QStringView section = conf::section::autobuyBNB;
    // The chain stops at the first write that fails, and the result is true only if all six
    // succeeded. The currency is stored as the full pair, such as "BNB/USDT", not as the bare
    // code.
    const bool written = settingskit::writeSetting(section, conf::key::Enable, u"true") &&
                         settingskit::writeSetting(section, conf::key::ValPair, pair) &&
                         settingskit::writeSetting(section, conf::key::CountValuta, depositText) &&
                         settingskit::writeSetting(section, conf::key::OstatokBNB, floorText) &&
                         settingskit::writeSetting(section, conf::key::NotificationVK, flag(chkboxNotificationVK)) &&
                         settingskit::writeSetting(section, conf::key::NotificationTel,
                                                   flag(chkboxNotificationTelegram));
    // A file that could not be written is in the log; the window stays open so the user sees nothing was saved.
    if (!written)
        return;
    // Set before close(), because close() delivers the close event at once and FormClose reads the
    // flag there; in the other order the first save would be reported as false.
    SaveAutoBNB = true;
    close();
}

void TFormAutoBuyBNB::FormClose()
{
    SLBalance.clear();
    lblFreeBalance->hide();
    // The callback is optional, and calling an empty std::function would throw.
    if (m_report)
        m_report(SaveAutoBNB);
}
