// The settings window's pages "Подключение к бирже" and "Интерфейс".

#include "ui/settings/SettingUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include "settings/SettingsCatalogue.h"
#include "ui/settings/SettingUnitBuild.h"

namespace {

using namespace settingunitbuild;

// The order here sets the tab order on both the connection page and the balance box. The strings
// also end up in object names, such as edtAPIKey_EXMO, and are compared with literals such as
// "BINANCE", so a changed spelling renames controls and skips the branch written for that
// exchange.
const QStringList Exchanges = {QStringLiteral("EXMO"), QStringLiteral("BINANCE"), QStringLiteral("YOBIT"),
                               QStringLiteral("HITBTC"), QStringLiteral("KUNA")};

} // namespace

// Lays the page out with fixed coordinates and gives the controls their object names, ranges and
// first enabled state. The names are a contract: wireRules later looks up TrackBarSpeedBot,
// btnOpenProxyEXE and the proxy boxes by them, so this page must be built before that call and a
// rename has to be made in both places.
void TSettingUnit::buildConnectPage(QWidget* page)
{
    PageControlTypeBirza = new QTabWidget(page);
    PageControlTypeBirza->setObjectName(QStringLiteral("PageControlTypeBirza"));
    PageControlTypeBirza->setGeometry(0, 0, 630, 150);
    // The key, secret and fee rows are common to the five tabs, and the branches at the end add
    // rows from row 3 down. HITBTC and KUNA match no branch, so their tabs stop after the fee.
    for (const QString& exchange : Exchanges) {
        QWidget* t = tab(PageControlTypeBirza, exchange, exchange);
        label(t, {}, QStringLiteral("APIKey"), at(8, 8, 0, 80));
        edit(t, QStringLiteral("edtAPIKey_") + exchange, at(96, 8, 0, 510));
        // BINANCE differs in the caption alone. The field below keeps the common name pattern,
        // here edtAPISecret_BINANCE.
        label(t, {}, exchange == u"BINANCE" ? QStringLiteral("SecretKey") : QStringLiteral("APISecret"),
              at(8, 8, 1, 80));
        QLineEdit* secret = edit(t, QStringLiteral("edtAPISecret_") + exchange, at(96, 8, 1, 510));
        // The secret is masked from the start, before a value can be loaded into it.
        secret->setEchoMode(QLineEdit::Password);
        secret->setToolTip(S(u"для показа Secret нажмите на поле"));
        // The fields are appended in the order of Exchanges, so one call of this method adds the
        // EXMO field first and the KUNA field last.
        m_secrets.append(secret);
        // Named on BINANCE, whose fee-in-BNB switch disables it.
        label(t, exchange == u"BINANCE" ? QStringLiteral("Label16") : QString(), S(u"Комиссия биржи"),
              at(8, 8, 2, 110));
        edit(t, QStringLiteral("edtFee_") + exchange, at(120, 8, 2, 60));
        label(t, {}, QStringLiteral("%"), at(184, 8, 2, 20));
        if (exchange == u"EXMO") {
            check(t, QStringLiteral("chkboxEXMOZeroFeeUSDT"), S(u"комиссия USDT=0.1%"), at(8, 8, 3, 250));
        } else if (exchange == u"BINANCE") {
            // The caption is split between the box and a label so that the word BNB can have its
            // own hand cursor. The box ends at 8 + 96 = 104, exactly where the label starts, and
            // the two read as one phrase.
            chkboxBINANCEFeeBNB = check(t, QStringLiteral("chkboxBINANCEFeeBNB"), S(u"комиссия в "), at(8, 8, 3, 96));
            QLabel* bnb = label(t, QStringLiteral("lblKomissiyaBNBShow"), QStringLiteral("BNB"), at(104, 8, 3, 40));
            bnb->setCursor(Qt::PointingHandCursor);
            label(t, {}, QStringLiteral("recvWindow"), at(250, 8, 3, 80));
            QSpinBox* recv = spin(t, QStringLiteral("SPRecvWindow_BINANCE"), 5000, 60000, at(334, 8, 3, 90));
            // The step applies to the arrows and the wheel, which go from 5000 to 6000. A typed
            // value between two steps, such as 5500, is still accepted.
            recv->setSingleStep(1000);
            chkboxBinanceAutoBuyBNB =
                check(t, QStringLiteral("chkboxBinanceAutoBuyBNB"), S(u"автопокупка BNB"), at(8, 8, 4, 200));
            // The box starts greyed out, and the member pointer lets other methods of the class
            // enable it without a lookup by name.
            chkboxBinanceAutoBuyBNB->setEnabled(false);
        } else if (exchange == u"YOBIT") {
            label(t, {}, S(u"API сервер"), at(8, 8, 3, 80));
            // The catalogue hands out string views, while the combo box takes a QStringList, so
            // each host is copied into a string of its own.
            QStringList hosts;
            for (QStringView host : settingscatalogue::yobitApiHosts())
                hosts.append(host.toString());
            combo(t, QStringLiteral("comboxApiServerYOBIT"), hosts, at(96, 8, 3, 200, 22));
        }
    }

    // The two groups share one line, 6 pixels under the 150 pixel tab widget. The first spans 0 to
    // 300 and the second 310 to 630, which is the full width of the tabs above.
    QGroupBox* times = group(page, S(u" Время жизни запросов "), QRect(0, 156, 300, 80));
    label(times, {}, QStringLiteral("ConnectTimeout"), at(8, 22, 0, 110));
    spin(times, QStringLiteral("SPConnectTimeout"), 1, 1000, at(130, 22, 0, 80));
    label(times, {}, QStringLiteral("ReadTimeout"), at(8, 22, 1, 110));
    spin(times, QStringLiteral("SPReadTimeout"), 1, 1000, at(130, 22, 1, 80));

    QGroupBox* speed = group(page, S(u" Скорость запроса API "), QRect(310, 156, 320, 80));
    label(speed, QStringLiteral("lblSpeedAPI"), S(u"Задержка между запросами"), at(8, 20, 0, 300));
    // A new slider stands at 0, so setRange moves it up to 100. Nothing is connected to it yet,
    // and lblSpeedAPI keeps its built text until wireRules links valueChanged to a refresh of that
    // label.
    auto* track = new QSlider(Qt::Horizontal, speed);
    track->setObjectName(QStringLiteral("TrackBarSpeedBot"));
    track->setRange(100, 1000);
    track->setPageStep(100);
    track->setGeometry(76, 42, 180, 20);
    // By these captions the low end, 100, is slow and the high end, 1000, is fast. The slider
    // value therefore grows with speed and must not be read as the delay itself.
    label(speed, {}, S(u"медленно"), QRect(6, 42, 68, 20));
    label(speed, {}, S(u"быстро"), QRect(262, 42, 56, 20));

    check(page, QStringLiteral("chkboxProxyEnable"), S(u"Velmora "), QRect(0, 246, 90, 20));
    chkboxProxyEnableBirza =
        check(page, QStringLiteral("chkboxProxyEnableBirza"), S(u"для биржи"), QRect(96, 246, 150, 20));
    QCheckBox* proxyTelegram =
        check(page, QStringLiteral("chkboxProxyEnableTelegram"), S(u"для Telegram"), QRect(250, 246, 120, 20));
    // Both boxes depend on chkboxProxyEnable, which starts unticked. The button below is not
    // disabled here, but it is in the same entry of the Dependents table, so wireRules greys it
    // together with them.
    chkboxProxyEnableBirza->setEnabled(false);
    proxyTelegram->setEnabled(false);
    button(page, QStringLiteral("btnOpenProxyEXE"), S(u"открыть Velmora"), QRect(380, 242, 150, 26));

    QGroupBox* change = group(page, S(u" Смена биржи "), QRect(0, 280, 200, 60));
    button(change, QStringLiteral("btnOstrelle"), S(u"Сменить"), QRect(10, 24, 120, 26));

    STBlockApiInfo = label(page, QStringLiteral("STBlockApiInfo"), S(u"Редактирование API ключей заблокировано"),
                           QRect(210, 300, 420, 20));
    STBlockApiInfo->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // An explicitly hidden child stays hidden when its parent window is shown, so the warning
    // appears only after a call that shows this label.
    STBlockApiInfo->hide();
}

// The tab widget takes its size from the page once and no layout follows later changes, so the
// page must already have its final size when this runs. As on the connection page, the object
// names are what wireRules searches for.
void TSettingUnit::buildInterfacePage(QWidget* page)
{
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName(QStringLiteral("PageControlInterface"));
    tabs->setGeometry(page->rect());

    QWidget* one = tab(tabs, QStringLiteral("TabInterface1"), QStringLiteral("1"));
    const int top = 6;
    struct Box
    {
        // Names are plain Latin text, while captions are Cyrillic and kept as UTF-16, hence the
        // two character types.
        const char* name;
        const char16_t* caption;
    };
    // The position in this table is also the row on the page, and the loop below treats rows 8 and
    // 9 specially. Inserting an entry above them moves the button and the tooltip to the wrong
    // boxes unless those numbers change too.
    const Box boxes[] = {
        {"chkboxAutorunBot", u"Добавить бота в автозагрузку"},
        {"chkboxConfirmValPairDel", u"Выводить предупреждение при удалении валютной пары"},
        {"chkboxExit", u"Выводить предупреждение при выходе из бота"},
        {"chkboxNoVisibleNullBalance", u"Скрывать нулевой баланс"},
        {"chkboxRELogEnable", u"Отображать лог работы (основной и памп)"},
        {"chkboxSaveRazmerAndTypeSortOpenOrdersHomeForm",
         u"Сохранять размер окна бота и типа сортировки ордеров после закрытия"},
        {"chkboxViewBalanceInSeveralPair", u"Отображать свободный баланс в настройке валютной пары"},
        {"chkboxVisibleOnlineBots", u"Отображать кол-во работающих ботов в статусной строке"},
        {"chkboxVisibleCurrentPriceValPair", u"Отображать окно текущих цен настроенных пар при запуске бота"},
        {"chkboxOverAllWindows", u"Отображать окно бота поверх всех окон"},
        {"chkboxHystoryBalanceWithOpenOrders", u"Историю баланса подсчитывать с учетом открытых ордеров"},
    };
    int row = 0;
    for (const Box& box : boxes) {
        QCheckBox* c = check(one, QString::fromLatin1(box.name), S(box.caption), at(8, top, row, 500));
        // Row 8 is chkboxVisibleCurrentPriceValPair. At the common width of 500 it would reach x =
        // 508 and overlap the button at 490, so it is cut to 470 and ends at 478. The Dependents
        // table lets this box govern the button.
        if (row == 8) {
            c->setGeometry(at(8, top, row, 470));
            btnCurrentPriceSetting =
                button(one, QStringLiteral("btnCurrentPriceSetting"), S(u"Столбцы"), at(490, top, row, 90, 22));
        }
        // Row 9 is chkboxOverAllWindows, whose tooltip tells the user that the change needs a
        // restart.
        if (row == 9)
            c->setToolTip(S(u"Для применения изменения потребуется перезапуск бота!"));
        ++row;
    }

    // After the loop row equals the number of boxes, 11, so the group starts 4 pixels below the
    // last row and moves down by itself when a box is added.
    QGroupBox* balance = group(one, S(u" Отображение баланса "), QRect(8, top + row * Row + 4, 540, 96));
    PageControlVisibleBalanse = new QTabWidget(balance);
    PageControlVisibleBalanse->setObjectName(QStringLiteral("PageControlVisibleBalanse"));
    PageControlVisibleBalanse->setGeometry(6, 18, 528, 72);
    for (const QString& exchange : Exchanges) {
        QWidget* t = tab(PageControlVisibleBalanse, QStringLiteral("VisibleBalanse_") + exchange, exchange);
        int x = 6;
        // Buttons are 66 wide and 70 apart, at x = 6, 76 and 146. A fourth would span 216 to 282
        // and run into the label at 230, so the line has room for three currencies.
        for (const QString& currency : settingscatalogue::balanceCurrencies(exchange)) {
            QRadioButton* r =
                radio(t, settingscatalogue::balanceRadioName(exchange, currency), currency, QRect(x, 6, 66, 20));
            // Radio buttons with the same parent exclude one another, so every exchange tab keeps
            // its own choice. BTC is the first choice, and a list without it starts with nothing
            // selected.
            r->setChecked(currency == u"BTC");
            x += 70;
        }
        label(t, {}, S(u"Знаков после запятой"), QRect(230, 6, 160, 20));
        spin(t, QStringLiteral("SPEditBalanceComma_") + exchange, 0, 8, QRect(396, 4, 50, 22));
    }

    QWidget* two = tab(tabs, QStringLiteral("TabInterface2"), QStringLiteral("2"));
    label(two, {}, S(u"Отображение типов валют в окне история баланса"), at(8, top, 0, 330));
    Button3 = button(two, QStringLiteral("Button3"), S(u"Настройка"), at(344, top, 0, 100, 22));
    QGroupBox* stopLoss = group(two, S(u" StopLoss в окне открытых ордеров "), QRect(8, top + Row + 6, 600, 128));
    // This box governs the next one and both number fields with their labels through the
    // Dependents table. They are built enabled and brought in line by wireRules.
    check(stopLoss, QStringLiteral("chkboxKomissiyaBirzaStopLossViewEnabled"),
          S(u"Подсчет профита в столбце \"StopLoss\" для открытых ордеров "), at(8, 20, 0, 580));
    check(stopLoss, QStringLiteral("chkboxKomissiyaBirzaStopLossView"),
          S(u"Отнимать комиссию биржи  в столбце \"StopLoss\" для открытых ордеров"), at(8, 20, 1, 580));
    QGroupBox* decimals = group(stopLoss, S(u" Кол-во знаков после запятой "), QRect(8, 66, 340, 54));
    // The label has a name, unlike plain captions, because the rule greys it along with its field.
    label(decimals, QStringLiteral("lblKomissiyaBirzaStopLossViewEnabled"), QStringLiteral("StopLoss"),
          QRect(8, 22, 60, 20));
    spin(decimals, QStringLiteral("SPKomissiyaBirzaStopLossViewEnabledValue"), 0, 8, QRect(70, 20, 44, 22));
    label(decimals, QStringLiteral("lblKomissiyaBirzaTrailingStopViewEnabled"), QStringLiteral("TrailingStop"),
          QRect(140, 22, 80, 20));
    spin(decimals, QStringLiteral("SPKomissiyaBirzaTrailingStopViewEnabledValue"), 0, 8, QRect(224, 20, 44, 22));
    // The group above starts at top + Row + 6 and is 128 high, so 136 leaves a gap of 8 pixels. A
    // change to its height has to be repeated here.
    const int below = top + Row + 6 + 136;
    check(two, QStringLiteral("chkboxEnabledManualResizeSeveralPairForm"),
          S(u"Ручное изменение размера окна \"Настройка валютных пар\""), at(8, below, 0, 600));
    check(two, QStringLiteral("chkboxVisibleFreezValPairCurrentPriceValPair"),
          S(u"Отображение замороженных валютных пар в окне текущих цен"), at(8, below, 1, 600));
    check(two, QStringLiteral("chkboxViewScrollCurrentPriceForm"),
          S(u"Отображение скролла в окне текущих цен при достижении "), at(8, below, 2, 400));
    // The field stands inside the sentence: the box ends at 408, the field spans 412 to 462 and
    // the closing word starts at 468. It stays disabled until chkboxViewScrollCurrentPriceForm is
    // ticked.
    QSpinBox* scroll = spin(two, QStringLiteral("SPViewScrollCurrentPriceFormValue"), 1, 30, at(412, below, 2, 50, 22));
    scroll->setEnabled(false);
    label(two, {}, S(u"пар"), at(468, below, 2, 40));
}
