// The settings window's pages "Резервные копии", "Настройка лога" and "Оповещение".

#include "ui/settings/SettingUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include "ui/settings/SettingUnitBuild.h"

namespace {

using namespace settingunitbuild;

// The first row of every tab built in this file starts this far down, and positions below it are
// counted in multiples of Row.
constexpr int Top = 6;

// A log kind's colour label, font combo and the three style buttons "Ж", "К", "Ч" on one row.
void styleRow(QWidget* parent, const QString& kind, const QString& labelName, const QString& caption, int top, int row)
{
    // The label is not returned, so a caller that wants to move it has to find it by labelName, as
    // buildLogPage does for the open order rows.
    QLabel* colour = label(parent, labelName, caption, at(8, top, row, 190));
    colour->setToolTip(S(u"нажмите для смены цвета"));
    colour->setCursor(Qt::PointingHandCursor);
    // The list is created empty, and kind goes into the middle of the name: "Buy" gives
    // comboxBuyColorFont.
    combo(parent, QStringLiteral("combox") + kind + QStringLiteral("ColorFont"), {}, at(204, top, row, 170, 20));
    // The first half of each pair becomes part of the object name and the second is the visible
    // letter. For "Buy" the buttons are btnStyleJBuyFont, btnStyleKBuyFont and btnStyle4BuyFont.
    // The loop in buildLogPage that disables such buttons repeats these codes and must be kept
    // equal.
    const std::pair<const char*, const char16_t*> styles[] = {{"J", u"Ж"}, {"K", u"К"}, {"4", u"Ч"}};
    // The combo box ends at 204 + 170 = 374. The buttons follow at 380, 406 and 432, each 24 wide
    // with 2 pixels between them.
    int x = 380;
    for (const auto& [code, text] : styles) {
        button(parent, QStringLiteral("btnStyle") + L(code) + kind + QStringLiteral("Font"), S(text),
               at(x, top, row, 24, 20));
        x += 26;
    }
}

} // namespace

// Places the switches over the table of archives. The enabled states set here hold only until
// wireRules runs the chkboxBackup and chkboxBackupEvery rules, which also cover the table, so the
// names must match those in Dependents.
void TSettingUnit::buildBackupPage(QWidget* page)
{
    check(page, QStringLiteral("chkboxBackup"), S(u"Создавать резервные копии БД и конфиг файла "), at(8, Top, 0, 400));
    QCheckBox* onOpen = check(page, QStringLiteral("chkboxBackupOpen"), S(u"при открытии"), at(28, Top, 1, 140));
    QCheckBox* onClose = check(page, QStringLiteral("chkboxBackupClose"), S(u"при закрытии"), at(172, Top, 1, 140));
    QCheckBox* every = check(page, QStringLiteral("chkboxBackupEvery"), S(u"каждые "), at(316, Top, 1, 80));
    QSpinBox* minutes = spin(page, QStringLiteral("SPBackupValue"), 1, 9999, at(398, Top, 1, 64, 22));
    label(page, {}, S(u"мин"), at(466, Top, 1, 30));
    // The dependence has two levels: chkboxBackup opens the three boxes, and chkboxBackupEvery
    // then opens the minutes. The list type is spelled out because QCheckBox and QSpinBox pointers
    // in one brace list have no common type to deduce.
    for (QWidget* dependent : std::initializer_list<QWidget*>{onOpen, onClose, every, minutes})
        dependent->setEnabled(false);
    label(page, {}, S(u"Срок хранения файлов backup:"), at(8, Top, 2, 200));
    // This text is a placeholder. The limit's number, its unit and its box each cause a refresh of
    // the label once wireRules has connected them.
    label(page, QStringLiteral("lblTimePeriodBackup"), S(u"не настроено"), at(212, Top, 2, 200));
    // The label is created empty and hidden, so it takes no notice on the page until it is given a
    // text and shown.
    label(page, QStringLiteral("lblSizeFolderBackup"), {}, at(420, Top, 2, 200))->hide();
    // The backup archives, a name and a value per row.
    auto* list = new QTableWidget(0, 2, page);
    list->setObjectName(QStringLiteral("ValListMyFileBackups"));
    // Rows 0 to 2 are taken by the controls above, so the table starts after three rows and a gap
    // of 4 pixels.
    list->setGeometry(8, Top + 3 * Row + 4, 614, 380);
    list->setHorizontalHeaderLabels({S(u"Имя"), S(u"Значение")});
    // The name column is fixed at 300, and the value column takes whatever is left of the 614
    // pixel table.
    list->horizontalHeader()->setStretchLastSection(true);
    list->setColumnWidth(0, 300);
    list->verticalHeader()->hide();
    // Cells can be selected but not edited, so the user cannot alter an archive's name in the
    // table.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// The first tab holds the colours and fonts, the second the choice of log messages. The vertical
// positions on the first tab are chained: the heights of the groups feed openTop and profitTop, so
// a row added to one group means adjusting the offsets after it.
void TSettingUnit::buildLogPage(QWidget* page)
{
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName(QStringLiteral("PageControlLogAndStyle"));
    tabs->setGeometry(page->rect());

    QWidget* style = tab(tabs, QStringLiteral("TabLogStyle"), S(u"Цвет и стиль"));
    // The height covers seven style rows plus the log size row. That last row starts at 24 + 7 *
    // Row and is 20 high, which leaves 12 pixels below it.
    QGroupBox* log = group(style, S(u" Лог "), QRect(8, Top, 614, 7 * Row + 56));
    // The first string of a pair is a piece of object names and is used exactly as spelled:
    // "Hight" gives lblHightColor and comboxHightColorFont. Correcting the spelling would break
    // lookups by those names.
    const std::pair<const char*, const char16_t*> kinds[] = {
        {"Buy", u"Ордер покупки"},          {"Sell", u"Ордер продажи"},
        {"Hight", u"Ограничение покупки "}, {"Error", u"Ошибка"},
        {"Freez", u"Заморозка покупки"},    {"StopLoss", u"StopLoss"},
        {"TrailingStop", u"TrailingStop"}};
    int row = 0;
    for (const auto& [kind, caption] : kinds) {
        styleRow(log, L(kind), QStringLiteral("lbl") + L(kind) + QStringLiteral("Color"), S(caption), 20, row);
        ++row;
    }
    label(log, {}, S(u"Размер лога"), at(8, 24, row, 90));
    combo(log, QStringLiteral("comboxSizeLog"),
          {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")},
          at(100, 24, row, 50, 20));
    label(log, QStringLiteral("lblSizeLog"), S(u"Пример"), at(160, 24, row, 200));

    // The group above ends at Top + 7 * Row + 56, so 62 leaves a gap of 6 pixels.
    const int openTop = Top + 7 * Row + 62;
    QGroupBox* open = group(style, S(u" Открытые ордера "), QRect(8, openTop, 614, 2 * Row + 28));
    // The box has no caption of its own, since the clickable colour label beside it serves as one.
    check(open, QStringLiteral("chkboxTrailingStopPlusColor"), {}, QRect(8, 20, 20, 20));
    styleRow(open, QStringLiteral("TrailingStopPlus"), QStringLiteral("lblTrailingStopPlusColor"),
             S(u"Положительный TrailingStop"), 20, 0);
    check(open, QStringLiteral("chkboxOrderSellShortColor"), {}, QRect(8, 20 + Row, 20, 20));
    styleRow(open, QStringLiteral("OrderSellShort"), QStringLiteral("lblOrderSellShortColor"),
             S(u"Ордер sell (тип short)"), 20, 1);
    // Their boxes stand before the labels.
    for (const char* name : {"lblTrailingStopPlusColor", "lblOrderSellShortColor"}) {
        QLabel* colour = open->findChild<QLabel*>(L(name));
        // styleRow puts the label at x = 8, where the box now stands. Moved to 30 with a width of
        // 170 it ends at 200, still short of the combo box at 204. Its row and height are kept.
        colour->setGeometry(30, colour->y(), 170, colour->height());
    }
    // The font list and style buttons start disabled because the two boxes start unticked. The
    // colour labels are left enabled.
    for (const char* kind : {"TrailingStopPlus", "OrderSellShort"}) {
        open->findChild<QComboBox*>(QStringLiteral("combox") + L(kind) + QStringLiteral("ColorFont"))
            ->setEnabled(false);
        // These are the codes from styleRow. A code that exists there but not here would leave its
        // button enabled, and one that exists only here would find no button.
        for (const char* code : {"J", "K", "4"})
            open->findChild<QPushButton*>(QStringLiteral("btnStyle") + L(code) + L(kind) + QStringLiteral("Font"))
                ->setEnabled(false);
    }
    // The open orders group is 2 * Row + 28 high, so 34 again gives the gap of 6 pixels.
    const int profitTop = openTop + 2 * Row + 34;
    label(style, QStringLiteral("Label2"), S(u"Окно текущие цены. Столбец Профит"), at(8, profitTop, 0, 260));
    // A QLabel has no look of a button, so the hand cursor is what shows that it can be clicked.
    label(style, QStringLiteral("lblProfitPlus"), S(u"Положительный"), at(270, profitTop, 0, 110))
        ->setCursor(Qt::PointingHandCursor);
    label(style, QStringLiteral("lblProfitMinus"), S(u"Отрицательный"), at(390, profitTop, 0, 110))
        ->setCursor(Qt::PointingHandCursor);
    QLabel* reset =
        label(style, QStringLiteral("STLogDefault"), S(u"Сброс настройки цвета и стиля"), at(8, profitTop, 1, 260));
    reset->setCursor(Qt::PointingHandCursor);

    QWidget* view = tab(tabs, QStringLiteral("TabLogView"), S(u"Отображение лога"));
    // runRule finds these boxes by the text "chkboxLog" in their names when chkboxRELogEnable
    // changes. A new box needs that prefix, or it stays enabled while the log is switched off.
    const std::pair<const char*, const char16_t*> boxes[] = {
        {"chkboxLogCurrentPriceUpdate", u"Обновление текущих цен"},
        {"chkboxLogCurrentOpenOrders", u"Проверка текущих открытых ордеров"},
        {"chkboxLogCheckLimit", u"Проверка лимитов"},
        {"chkboxLogCheckCurrentRealisedDepo", u"Проверка реализованного депо "},
        {"chkboxLogCheckHistoryOrders", u"Проверка истории торгов "},
        {"chkboxLogErrorApi", u"Отображать ошибку API"},
        {"chkboxLogLimitFiksDepo", u"Ограничение по фикс депо"},
        {"chkboxLogCheckHousekeeping", u"Housekeeping"},
        {"chkboxLogOrderBuyMinimal", u"Ордер на покупку меньше допустимого лимита "},
        {"chkboxLogViewCompledBackup", u"Создана резервная копия"}};
    // The counter still holds 7 from the style tab and has to start again for this one.
    row = 0;
    for (const auto& [name, caption] : boxes)
        check(view, L(name), S(caption), at(8, Top, row++, 500));
}

// Builds a tab per channel: sound, VK, Telegram and SMS. The identity fields are kept in members,
// while buttons, instructions and status labels can be reached by object name.
void TSettingUnit::buildNotificationPage(QWidget* page)
{
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName(QStringLiteral("PageControlNotification"));
    tabs->setGeometry(page->rect());

    QWidget* audio = tab(tabs, QStringLiteral("TabAudio"), S(u"Аудио"));
    auto* panel = new QWidget(audio);
    panel->setObjectName(QStringLiteral("PanelAudio"));
    // Four kinds of event take two rows each, which is where 4 * 2 comes from. A fifth kind needs
    // a taller panel.
    panel->setGeometry(0, 0, 630, 4 * 2 * Row + 20);
    struct Kind
    {
        // The names are listed one by one because they follow no common pattern. The StopLoss
        // entry has chkboxFreezOrderPlay and lblFreezOrderPlay, but edtStopLossOrderPlay and
        // buttons built from StopLossOrder.
        const char* box;
        const char* label;
        const char16_t* caption;
        const char* edit;
        const char* part; // of the buttons' names: btn<part>, btnMP<part>, btnMP<part with Stop>
    };
    const Kind kinds[] = {
        {"chkboxBuyOrderPlay", "lblBuyOrderPlay", u"Куплен ордер", "edtBuyOrderPlay", "BuyOrder"},
        {"chkboxSellOrderPlay", "lblSellOrderPlay", u"Продан ордер", "edtSellOrderPlay", "SellOrder"},
        {"chkboxFreezOrderPlay", "lblFreezOrderPlay", u"StopLoss", "edtStopLossOrderPlay", "StopLossOrder"},
        {"chkboxTrailingStopOrderPlay", "lblTrailingStopOrderPlay", u"TrailingStop", "edtTrailingStopOrderPlay",
         "TrailingStopOrder"}};
    int row = 0;
    for (const Kind& kind : kinds) {
        check(panel, L(kind.box), {}, at(8, Top, row, 20));
        label(panel, L(kind.label), S(kind.caption), at(30, Top, row, 200));
        // The path field is disabled, so the user can see the sound file but not type one. The
        // browse button beside it stays usable.
        edit(panel, L(kind.edit), at(30, Top, row + 1, 400))->setEnabled(false);
        // Mind the prefixes, since two names end in Play: btnBuyOrderPlay is the browse button,
        // and btnMPBuyOrderPlay starts the sound.
        button(panel, QStringLiteral("btn") + L(kind.part) + QStringLiteral("Play"), S(u"обзор"),
               at(436, Top, row + 1, 60, 20));
        button(panel, QStringLiteral("btnMP") + L(kind.part) + QStringLiteral("Play"), QStringLiteral("▶"),
               at(502, Top, row + 1, 28, 20))
            ->setToolTip(S(u"Запустить"));
        button(panel, QStringLiteral("btnMP") + L(kind.part) + QStringLiteral("Stop"), QStringLiteral("■"),
               at(534, Top, row + 1, 28, 20))
            ->setToolTip(S(u"Остановить"));
        // The box with its label takes one row and the path with its buttons the next, so after
        // the loop row is 8.
        row += 2;
    }
    // The message is a child of the tab and not of PanelAudio, so it can be shown while the panel
    // is hidden or disabled.
    label(audio, QStringLiteral("lblAudioError"), S(u"Не найдено звуковое устройство"), at(8, Top, row, 300))->hide();

    QWidget* vk = tab(tabs, QStringLiteral("TabVK"), S(u"ВКонтакте"));
    label(vk, {}, QStringLiteral("VK_ID"), at(8, Top, 0, 60));
    edtVKID = edit(vk, QStringLiteral("edtVKID"), at(70, Top, 0, 200));
    button(vk, QStringLiteral("btnVKTest"), S(u"Тестовое сообщение"), at(280, Top, 0, 160, 22));
    // The text is longer than one line, so it wraps inside a box three rows high, from row 2 to
    // row 4. The link label follows on row 6.
    label(vk, QStringLiteral("lblVKInstruction"),
          S(u"Чтобы получать уведомления, вступите в сообщество программы и разрешите ему присылать вам сообщения, "
            u"затем впишите свой числовой VK_ID."),
          QRect(8, Top + 2 * Row, 600, 3 * Row))
        ->setWordWrap(true);
    label(vk, QStringLiteral("lblVKSuite"), S(u"Как узнать VK_ID"), at(8, Top, 6, 200));
    // Created empty, the label leaves row 7 blank until a text is set.
    label(vk, QStringLiteral("STVKNotification"), {}, at(8, Top, 7, 400));

    QWidget* telegram = tab(tabs, QStringLiteral("TabTelegram"), S(u"Телеграм"));
    label(telegram, {}, QStringLiteral("username"), at(8, Top, 0, 60));
    edtTelegramUserName = edit(telegram, QStringLiteral("edtTelegramUserName"), at(70, Top, 0, 200));
    button(telegram, QStringLiteral("btnTelegramTest"), S(u"Тестовое сообщение"), at(280, Top, 0, 160, 22));
    // This extra box takes row 1, so the instruction and the two labels below it stand one row
    // lower than on the VK tab.
    check(telegram, QStringLiteral("chkboxAllowTelegramCommand"),
          S(u"Получать уведомления бота через telegram команды"), at(8, Top, 1, 500));
    label(telegram, QStringLiteral("lblTelegramInstruction"),
          S(u"Чтобы получать уведомления, отправьте любое сообщение боту уведомлений программы, затем впишите свой "
            u"username вместе с \"@\"."),
          QRect(8, Top + 3 * Row, 600, 3 * Row))
        ->setWordWrap(true);
    label(telegram, QStringLiteral("lblTelegramSuite"), S(u"Как узнать username"), at(8, Top, 7, 200));
    label(telegram, QStringLiteral("STTelegramNotification"), {}, at(8, Top, 8, 400));

    QWidget* sms = tab(tabs, QStringLiteral("TabSMS"), S(u"SMS (не используется)"));
    label(sms, {}, QStringLiteral("API_ID"), at(8, Top, 0, 110));
    edtSMSAPIID = edit(sms, QStringLiteral("edtSMSAPIID"), at(120, Top, 0, 250));
    label(sms, {}, S(u"номер телефона"), at(8, Top, 1, 110));
    edtMyNumberPhone = edit(sms, QStringLiteral("edtMyNumberPhone"), at(120, Top, 1, 250));
    button(sms, QStringLiteral("btnSMSTest"), S(u"Тестовое SMS"), at(380, Top, 1, 140, 22));
    label(sms, QStringLiteral("lblSMSSite"), S(u"Сайт SMS сервиса"), at(8, Top, 3, 200));
    // The tab is built in full and then hidden, so edtSMSAPIID and edtMyNumberPhone point to real
    // fields for the code that uses these members. The index is looked up, so adding or moving a
    // tab does not hide the wrong one.
    tabs->setTabVisible(tabs->indexOf(sms), false);
}
