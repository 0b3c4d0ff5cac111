// The settings window's page "Настройка бота", tabs "1" to "4".

#include "ui/settings/SettingUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

#include "services/views/UiBridge.h"
#include "ui/settings/SettingUnitBuild.h"
#include "ui/settings/SettingsKit.h"
#include "ui/web/WebServer.h"

namespace {

using namespace settingunitbuild;

constexpr int Top = 6;
const QStringList PeriodUnits = {QStringLiteral("час"), QStringLiteral("день"), QStringLiteral("месяц")};

void buildTabOne(QWidget* t, QLabel*& lblMultiBirza)
{
    const char* const names[] = {"chkboxSummOrders",
                                 "chkboxStopLossFreez",
                                 "chkboxCheckKomissiyaBirzaAddValPair",
                                 "chkboxBalanceShortCheck",
                                 "chkboxAutoCancelOrderBuyLong",
                                 "chkboxChangeProcentProfit",
                                 "chkboxBalanceCheck",
                                 "chkboxAutoDisableOrdersBuyFreez",
                                 "chkboxCheckPriceOrder",
                                 "chkboxStopLossFreezAll",
                                 "chkboxMultiBirza",
                                 "chkboxStopLossMinusProfit",
                                 "chkboxCheckDepoShortActive",
                                 "chkboxAutoCancelOrderBuyDelValPair"};
    const char16_t* const captions[] = {u"Учитывать ордера \"buy\" при подсчете реализованного депо",
                                        u"Разрешить продажу StopLoss даже если пара в заморозке",
                                        u"Проверка комиссии биржи перед добавлением\\редактированием валютной пары",
                                        u"Проверка баланса при добавлении \"short\" к валютной паре",
                                        u"Отмена всех ордеров ''buy'' по позиции ''long'' при выходе из бота",
                                        u"Принудительное изменение % на продажу (профита)",
                                        u"Проверка баланса перед добавлением валютной пары ",
                                        u"Отмена ордеров ''buy'' по позиции ''long'' после автозаморозки",
                                        u"Проверка цены перед выставлением ордера",
                                        u"Всегда замораживать валютную пару после срабатывания StopLoss",
                                        u"Одновременная торговля на нескольких биржах на 1 ПК",
                                        u"Замораживать валютную пару если StopLoss принес убыток",
                                        u"Проверка депо по \"short\" перед его активацией",
                                        u"Отменять ордера \"buy\" на бирже при удалении валютной пары из настроек"};
    for (int row = 0; row < 14; ++row) {
        const bool withExtra = row == 5 || row == 10;
        check(t, L(names[row]), S(captions[row]), at(8, Top, row, withExtra ? 390 : 610));
    }
    label(t, QStringLiteral("Label22"), S(u"макс."), at(400, Top, 5, 36));
    edit(t, QStringLiteral("edtChangeProfitProcent"), at(438, Top, 5, 50));
    label(t, {}, QStringLiteral("%"), at(492, Top, 5, 16));
    lblMultiBirza = label(t, QStringLiteral("lblMultiBirza"), S(u"руководство"), at(400, Top, 10, 100));
    lblMultiBirza->setToolTip(S(u"Прочитать"));
    lblMultiBirza->setCursor(Qt::PointingHandCursor);
}

void buildTabTwo(QWidget* t, QLabel*& lblOldVersionBotLink, QLineEdit*& edtWebServerPassword,
                 QList<QLineEdit*>& secrets)
{
    check(t, QStringLiteral("chkboxCheckInternet"), S(u"Проверять доступность интернета"), at(8, Top, 0, 260));
    label(t, QStringLiteral("lblCheckInternet"), S(u"время ответа"), at(272, Top, 0, 86));
    edit(t, QStringLiteral("edtCheckInternetTime"), at(360, Top, 0, 50));
    label(t, {}, QStringLiteral("ms"), at(414, Top, 0, 30));
    label(t, {}, S(u"Опрашивать процессы бота каждые"), at(8, Top, 1, 250));
    spin(t, QStringLiteral("SPMonitoringBot"), 3, 120, at(260, Top, 1, 56, 22));
    label(t, {}, S(u"мин"), at(320, Top, 1, 30));
    label(t, {}, S(u"Проверка истории торгов на бирже за последние"), at(8, Top, 2, 330));
    spin(t, QStringLiteral("SPOrderBuy"), 1, 1440, at(340, Top, 2, 60, 22));
    label(t, {}, S(u"мин"), at(404, Top, 2, 30));
    check(t, QStringLiteral("chkboxDelay"), S(u"Задержка между просматриваемыми парами"), at(8, Top, 3, 300));
    edit(t, QStringLiteral("edtDelay"), at(312, Top, 3, 40), 3);
    label(t, {}, S(u"сек"), at(356, Top, 3, 30));
    check(t, QStringLiteral("chkboxWebServer"), S(u"Удаленный доступ через Web сервер"), at(8, Top, 4, 250));
    label(t, {}, S(u"порт"), at(262, Top, 4, 34));
    edit(t, QStringLiteral("edtWebServerPort"), at(298, Top, 4, 56), 5);
    QLabel* webInfo = label(t, QStringLiteral("lblWebInfo"), {}, at(362, Top, 4, 250));
    webInfo->setStyleSheet(QStringLiteral("font-weight: bold;"));
    webInfo->hide();
    // The web status page's host and password, beside its port.
    label(t, {}, S(u"адрес"), at(28, Top, 5, 40));
    QLineEdit* address = edit(t, QStringLiteral("edtWebServerAddress"), at(70, Top, 5, 150));
    // An address beyond this machine sends the page's password in clear: said beside the address as it is typed.
    QLabel* addressNote = label(t, QStringLiteral("lblWebServerAddressNote"), {}, at(460, Top, 5, 170, 2 * Row));
    addressNote->setWordWrap(true);
    addressNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    addressNote->setStyleSheet(QStringLiteral("color: maroon; font-size: 7pt;"));
    addressNote->hide();
    QObject::connect(address, &QLineEdit::textChanged, addressNote, [addressNote](const QString& text) {
        const QString note = webServerAddressNote(text.trimmed());
        addressNote->setText(note);
        addressNote->setToolTip(note);
        addressNote->setVisible(!note.isEmpty());
    });
    label(t, {}, S(u"пароль"), at(232, Top, 5, 50));
    edtWebServerPassword = edit(t, QStringLiteral("edtWebServerPassword"), at(284, Top, 5, 150));
    edtWebServerPassword->setEchoMode(QLineEdit::Password);
    edtWebServerPassword->setToolTip(S(u"для показа пароля нажмите на поле"));
    secrets.append(edtWebServerPassword);
    check(t, QStringLiteral("chkboxWebLogCount"), S(u"Ограниченное кол-во строк лога в Web сервере "),
          at(8, Top, 6, 330));
    spin(t, QStringLiteral("SPWebLogCount"), 100, 25000, at(340, Top, 6, 70, 22));
    label(t, {}, S(u"строк"), at(414, Top, 6, 40));

    QGroupBox* depo = group(t, S(u" Настройка % от депо  "), QRect(8, Top + 7 * Row + 4, 300, 92));
    check(depo, QStringLiteral("chkboxProcentDepoAll"), S(u"Брать постоянно"), at(8, 20, 0, 280));
    check(depo, QStringLiteral("chkboxProcentDepoFiks"), S(u"Зафиксировать"), at(8, 20, 1, 280));
    check(depo, QStringLiteral("chkboxProcentDepoFiksAuto"), S(u"Увеличивать % от депо, если растет депо"),
          at(8, 20, 2, 284));
    // Under the deposit group, the page's whole width: beside it the longest caption had a third of the page and
    // was cut.
    const int updateTop = Top + 7 * Row + 4 + 98;
    QGroupBox* update = group(t, S(u" Обновление "), QRect(8, updateTop, 614, 112));
    lblOldVersionBotLink =
        label(update, QStringLiteral("lblOldVersionBotLink"), S(u"Предыдущая версия"), at(8, 20, 0, 290));
    lblOldVersionBotLink->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lblOldVersionBotLink->setCursor(Qt::PointingHandCursor);
    check(update, QStringLiteral("chkboxInfoNewVersion"), S(u"Информировать о выходе новой версии"), at(8, 20, 1, 596));
    check(update, QStringLiteral("chkboxAutoUpdate"), S(u"Автообновление"), at(8, 20, 2, 596));
    check(update, QStringLiteral("chkboxAutoUpdateSaveOldVersion"), S(u"Сохранять старую версию после автообновления"),
          at(8, 20, 3, 596));
    const int below = updateTop + 118;
    check(t, QStringLiteral("chkboxIgnorFIksDepoAddBuyLongOrder"),
          S(u"Игнорировать фикс.депо при добавлении купленного ордера \"buy\" по long"), at(8, below, 0, 610));
    check(t, QStringLiteral("chkboxDirectProcessPolling"), S(u"Прямой опрос процессов"), at(8, below, 1, 300));
}

void buildTabThree(QWidget* t)
{
    QGroupBox* opt = group(t, S(u" Оптимизация "), QRect(8, Top, 614, 250));
    const int g = 20;
    check(opt, QStringLiteral("chkboxHousekeeping"), S(u"Автоочистка от устаревших записей"), at(8, g, 0, 300));
    button(opt, QStringLiteral("btnClearDynamicPrice"), S(u"очистить БД"), at(400, g, 0, 100, 22));
    button(opt, QStringLiteral("btnClaerBD"), S(u"обнулить БД"), at(506, g, 0, 100, 22));
    label(opt, QStringLiteral("lblHouseKeeping"), S(u"Housekeeping (период очистки БД)"), at(8, g, 1, 280));
    spin(opt, QStringLiteral("SPDaysHouseKeeping"), 1, 365, at(290, g, 1, 56, 22));
    label(opt, {}, S(u"дн"), at(350, g, 1, 30));
    label(opt, QStringLiteral("lblHouseKeepingLog"), S(u"Housekeeping (период очистки лога в БД)"), at(8, g, 2, 280));
    spin(opt, QStringLiteral("SPDaysHouseKeepingLog"), 1, 365, at(290, g, 2, 56, 22));
    label(opt, {}, S(u"дн"), at(350, g, 2, 30));
    check(opt, QStringLiteral("chkboxLimitPeriodTimeLog"), S(u"Ограниченный срок хранения лога"), at(8, g, 3, 280));
    spin(opt, QStringLiteral("SPLimitPeriodTimeLog"), 1, 72, at(290, g, 3, 56, 22));
    combo(opt, QStringLiteral("comboxLimitPeriodTimeLog"), PeriodUnits, at(350, g, 3, 90, 22));
    check(opt, QStringLiteral("chkboxLimitPeriodTimeBackup"), S(u"Ограниченный срок хранения бэкапа"),
          at(8, g, 4, 280));
    spin(opt, QStringLiteral("SPLimitPeriodTimeBackup"), 1, 72, at(290, g, 4, 56, 22));
    combo(opt, QStringLiteral("comboxLimitPeriodTimeBackup"), PeriodUnits, at(350, g, 4, 90, 22));
    check(opt, QStringLiteral("chkboxCompressBD"), S(u"Сжатие при достижении размера БД"), at(8, g, 5, 280));
    spin(opt, QStringLiteral("SPCompressBD"), 100, 25600, at(290, g, 5, 70, 22));
    label(opt, {}, QStringLiteral("Mb"), at(364, g, 5, 30));
    check(opt, QStringLiteral("chkboxAutoClearLog"), S(u"Очистка лога (основной) каждые "), at(8, g, 6, 280));
    spin(opt, QStringLiteral("SpEditAutoClearLog"), 500, 99999, at(290, g, 6, 70, 22));
    label(opt, {}, S(u"строк"), at(364, g, 6, 40));
    check(opt, QStringLiteral("chkboxAutoClearLogPump"), S(u"Очистка лога (памп) каждые "), at(8, g, 7, 280));
    spin(opt, QStringLiteral("SpEditAutoClearLogPump"), 500, 99999, at(290, g, 7, 70, 22));
    label(opt, {}, S(u"строк"), at(364, g, 7, 40));

    const int minimalTop = Top + 256;
    check(t, QStringLiteral("chkboxAutoSellOrderMinimal"), S(u"Автоматическая продажа ордера меньше лимита "),
          at(8, minimalTop, 0, 400));
    label(t, QStringLiteral("lblAutoSellOrderMinimal"), S(u"Автоматическая продажа не включена"),
          at(28, minimalTop, 1, 400));
    auto* panel = new QWidget(t);
    panel->setObjectName(QStringLiteral("PanelAutoSellOrdreMinimalSettings"));
    panel->setGeometry(20, minimalTop + Row, 600, 3 * Row + 4);
    check(panel, QStringLiteral("chkboxOrderMinimalTypeSellNow"), S(u"Продавать вместе с другими ордерами"),
          at(8, 0, 0, 400));
    check(panel, QStringLiteral("chkboxOrderMinimalTypeSellAccumulation"), S(u"Накапливать и продавать одним ордером"),
          at(8, 0, 1, 400));
    label(panel, QStringLiteral("Label13"), S(u"Расчет цены  "), at(28, 0, 2, 100));
    radio(panel, QStringLiteral("RBTypeOrderMinimalMAX"), S(u"макс. в ордере"), at(130, 0, 2, 130));
    radio(panel, QStringLiteral("RBTypeOrderMinimalAVG"), S(u"средняя"), at(264, 0, 2, 100));
    panel->hide();
}

void buildTabFour(QWidget* t)
{
    check(t, QStringLiteral("chkboxKorrectProcentProfit"), S(u"Корректировка % профита при продаже ордера"),
          at(8, Top, 0, 600));
    QGroupBox* pump = group(t, S(u" Памп (ОТКЛЮЧЕНО)"), QRect(8, Top + Row, 614, 4 * Row + 24));
    const int g = 18;
    check(pump, QStringLiteral("chkboxLastGroupRazryadnostPumpEnabled"), S(u"Включить группу разрядности 0.00000001"),
          at(8, g, 0, 290));
    label(pump, {}, S(u"Временной интервал проверок"), at(310, g, 0, 200));
    combo(pump, QStringLiteral("comboxTimeClinePump"), {S(u"1мин"), S(u"3мин")}, at(512, g, 0, 80, 22));
    check(pump, QStringLiteral("chkboxNextPump"), S(u"Не входить повторно в ранее найденную пару"), at(8, g, 1, 330));
    label(pump, QStringLiteral("lblNextPump"), S(u"период ожидания"), at(340, g, 1, 110));
    spin(pump, QStringLiteral("SPNextPumpValue"), 5, 3600, at(452, g, 1, 64, 22));
    label(pump, {}, S(u"мин"), at(520, g, 1, 30));
    label(pump, {}, S(u"Процент безубыточности при первом поднятии TrailingStop"), at(8, g, 2, 400));
    edit(pump, QStringLiteral("edtProcentPumpFirstTrailingStop"), at(412, g, 2, 50));
    label(pump, {}, QStringLiteral("%"), at(466, g, 2, 16));
    check(pump, QStringLiteral("chkboxSellOrderPumpNow"), S(u"Продавать ордер если он завис"), at(8, g, 3, 330));
    label(pump, QStringLiteral("lblSellOrderPumpNow"), S(u"период ожидания"), at(340, g, 3, 110));
    spin(pump, QStringLiteral("SPSellOrderPumpNowValue"), 5, 3600, at(452, g, 3, 64, 22));
    label(pump, {}, S(u"мин"), at(520, g, 3, 30));

    const int below = Top + 6 * Row + 6;
    struct Line
    {
        const char* name;
        const char16_t* caption;
        int width;
    };
    const Line lines[] = {
        {"chkboxNoFindOpenOrderStartBotYOBIT", u"Не искать открытые ордера при старте бота (для биржи YOBIT) ", 610},
        {"chkboxEnableProcentAllDownShort", u"Отображать общий % падения по \"short\" в настройке валютной пары", 610},
        {"chkboxCheckLimitsOrders", u"Проверка лимитов торгов перед выставлением ордера", 610},
        {"chkboxMinProcentDownShort", u"Минимальный % падения курса в short", 400},
        {"chkboxProcentFirstTrailingStop", u"Общий % безубыточности при первом поднятии TrailingStop", 400},
        {"chkboxAutoSellOldOrdersHistory", u"Постоянно выставлять ранее не проданные ордера из истории торгов", 610},
        {"chkboxCheckCountQuantityOrderSell", u"Проверка количества валюты перед выставлением ордера на продажу ", 610},
        {nullptr, nullptr, 0},
        {"chkboxEnableShortFirstSell", u"Активировать \"short\" при включенном параметре \"Первая продажа\"", 610},
        {"chkboxIconEnable", u"Отображать иконки криптовалют", 610},
        {"chkboxResetTradingCycle", u"Начинать торговлю с нового цикла", 610},
        {"chkboxAllowLowBalance", u"Разрешить продажу ордера при разнице с балансом на 0.00000001", 610},
        {"chkCheckFreeSpaceDrive", u"Проверка диска на остаток свободного места", 400},
    };
    int row = 0;
    for (const Line& line : lines) {
        if (line.name)
            check(t, L(line.name), S(line.caption), at(8, below, row, line.width));
        ++row;
    }
    edit(t, QStringLiteral("edtMinProcentDownShort"), at(412, below, 3, 50));
    label(t, {}, QStringLiteral("%"), at(466, below, 3, 16));
    edit(t, QStringLiteral("edtProcentFirstTrailingStop"), at(412, below, 4, 50));
    label(t, {}, QStringLiteral("%"), at(466, below, 4, 16));
    label(t, {}, S(u"Проверка состояния пары на заморозку\\разморозку каждые "), at(8, below, 7, 400));
    spin(t, QStringLiteral("SPFreezEnableDIsableValue"), 10, 180, at(412, below, 7, 56, 22));
    label(t, {}, S(u"сек"), at(472, below, 7, 30));
    spin(t, QStringLiteral("SPCheckFreeSpaceDrive"), 50, 5120, at(412, below, 12, 64, 22));
    label(t, {}, QStringLiteral("Mb"), at(480, below, 12, 30));
}

} // namespace

void TSettingUnit::buildBotPage(QWidget* page)
{
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName(QStringLiteral("PageControlSettingsBot"));
    tabs->setGeometry(page->rect());
    buildTabOne(tab(tabs, QStringLiteral("TabSettingsBot1"), QStringLiteral("1")), lblMultiBirza);
    buildTabTwo(tab(tabs, QStringLiteral("TabSettingsBot2"), QStringLiteral("2")), lblOldVersionBotLink,
                edtWebServerPassword, m_secrets);
    buildTabThree(tab(tabs, QStringLiteral("TabSettingsBot3"), QStringLiteral("3")));
    buildTabFour(tab(tabs, QStringLiteral("TabSettingsBot4"), QStringLiteral("4")));
    // Emulation: the last line of the first tab. Leaving it for real trading is asked first.
    chkboxEmulyator->setParent(tabs->widget(0));
    chkboxEmulyator->setGeometry(at(8, Top, 14, 610));
    chkboxEmulyator->show();
    chkboxEmulyator->setToolTip(S(u"Действует со следующего запуска торгов (кнопка \u25B6 \"Запустить\")"));
    QObject::connect(chkboxEmulyator, &QCheckBox::clicked, this, [this](bool ticked) {
        if (ticked)
            return;
        const UiBridge::Answer answer =
            uiBridge().buttonBox(S(u"Перейти к реальной торговле? Ордера будут выставляться на бирже"),
                                 settingskit::CaptionQuestion.toString(), UiBridge::Icon::Question,
                                 UiBridge::Buttons::YesNo);
        if (answer != UiBridge::Answer::Yes)
            chkboxEmulyator->setChecked(true);
    });
    chkboxWebServer = findChild<QCheckBox*>(QStringLiteral("chkboxWebServer"));
    edtWebServerPort = findChild<QLineEdit*>(QStringLiteral("edtWebServerPort"));
    lblWebInfo = findChild<QLabel*>(QStringLiteral("lblWebInfo"));
    lblWebInfo->setToolTip(S(u"Открыть в браузере"));
    lblWebInfo->setCursor(Qt::PointingHandCursor);
    edtWebServerPort->setEnabled(false);
    for (const char* name : {"chkboxWebLogCount", "SPWebLogCount"})
        findChild<QWidget*>(L(name))->setEnabled(false);
}
