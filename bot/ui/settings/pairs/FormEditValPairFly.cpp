// The controls of TFormEditValPairFly, each with its name as objectName, and the window's frame.

#include "ui/settings/pairs/FormEditValPairFly.h"

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "exchanges/ActivationRecord.h"
#include "ui/settings/Controls.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/PairControls.h"

namespace {

// Reads up to the terminating zero, so it fits string literals and zero-terminated tables such as
// settingskit::NotificationEventCaptions, but not a buffer without an end mark.
const auto S = [](const char16_t* text) { return QString::fromUtf16(text); };

// Hands back the same pointer with its concrete type, so a control can be created, named and
// assigned to its member in one expression.
template <typename T> T* named(T* widget, const char* name)
{
    // UTF-8 rather than Latin-1, because some object names here are Cyrillic ("Продажа",
    // "Умеренная"). A lookup by name has to use the same text.
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// An edit; with a filter of its own the kit's number keys only (and at most `maxLength` characters).
QLineEdit* edit(QWidget* parent, const char* name, bool numberKeys, int maxLength = 0)
{
    // Three outcomes: with numberKeys the length goes to the key filter and the edit's own limit
    // stays untouched; without it a positive maxLength becomes the edit's limit; without either,
    // the edit takes any text of any ordinary length.
    auto* e = named(new QLineEdit(parent), name);
    e->setMaximumWidth(70);
    // The pair table's column length is no limit here: the edit would cut a longer pasted number silently, and the
    // save refuses it instead.
    if (numberKeys)
        settingskit::installKeyFilter(e, settingskit::KeyFamily::Decimal, settingskit::ControlKeys::Pass, maxLength);
    else if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// Starts unticked, as every new QCheckBox does, so controls that depend on a box are disabled by
// hand below to agree with it. An empty hint leaves the box without a tooltip.
QCheckBox* check(QWidget* parent, const char* name, const QString& caption, const QString& hint = {})
{
    auto* c = named(new QCheckBox(caption, parent), name);
    c->setToolTip(hint);
    return c;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QLabel(caption, parent), name);
}

// For fixed words such as "%" or "мин". They get no object name and no member, so nothing can
// reach them later by name; use label() for a text that has to change.
QLabel* text(QWidget* parent, const QString& caption)
{
    return new QLabel(caption, parent);
}

QSpinBox* spin(QWidget* parent, const char* name, int minimum, int maximum, int value)
{
    auto* s = named(new QSpinBox(parent), name);
    // The range must come before the value: a new QSpinBox allows 0 to 99 and clamps what it is
    // given. With the two lines swapped, a start value of 180 for the range 21 to 1440 would end
    // up as 99.
    s->setRange(minimum, maximum);
    s->setValue(value);
    return s;
}

// Appends a tab with an empty vertical layout of its own. The order of the calls fixes the tab
// indexes, and the setTabVisible calls below rely on them, so a page inserted earlier shifts those
// numbers.
QWidget* page(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* w = named(new QWidget(tabs), name);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(3);
    tabs->addTab(w, caption);
    return w;
}

// The target must already have a layout, which page() and group() provide; on a bare QWidget
// layout() is null. Adding also moves the widget under the target, whatever parent it was created
// with.
void add(QWidget* page, QWidget* widget)
{
    page->layout()->addWidget(widget);
}

// Takes up the free height so that the rows stay together at the top. Call it after the last add()
// for the page, or later widgets land below the gap. The cast holds for what page() and group()
// build, not for a row(), whose layout is horizontal.
void stretch(QWidget* page)
{
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
}

// Puts the widgets side by side in a new unnamed container and returns it. The container is not
// yet in any layout, so the caller has to add it, usually through add().
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    for (QWidget* widget : widgets) {
        // The widgets were created under a page or group and now belong to the row's container. A
        // state set on them before, such as disabled or explicitly hidden, survives the move.
        widget->setParent(w);
        l->addWidget(widget);
    }
    // The trailing stretch keeps the widgets at the left at their own width instead of spreading
    // them over the row.
    l->addStretch();
    return w;
}

// Like page(), gives the box a vertical layout at once, so add() works on it straight away. The
// box itself still has to be added to its page by the caller.
QGroupBox* group(QWidget* parent, const char* name, const QString& caption)
{
    auto* g = named(new QGroupBox(caption, parent), name);
    auto* l = new QVBoxLayout(g);
    l->setContentsMargins(4, 2, 4, 2);
    l->setSpacing(2);
    return g;
}

// Only looks like a link. A QLabel has no clicked signal, so the reaction to a click has to be
// attached separately to the returned label.
QLabel* link(QWidget* parent, const char* name)
{
    QLabel* l = label(parent, name, S(u"инфо стратегии"));
    l->setToolTip(S(u"прочитать"));
    l->setCursor(Qt::PointingHandCursor);
    l->setStyleSheet(QStringLiteral("font-style: italic;"));
    return l;
}

} // namespace

// The frame and font come first, then the controls, then their handlers. Every control gets a
// parent inside this window, so Qt deletes them all with it and the destructor has nothing to do.
TFormEditValPairFly::TFormEditValPairFly(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormEditValPairFly"));
    setWindowTitle(S(u"Редактирование валютной пары на лету"));
    // A single border with the system menu only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont face(QStringLiteral("Times New Roman"));
    face.setPointSize(8);
    setFont(face);
    // The size is fixed and the user cannot enlarge the window, so a row added to a page has to
    // fit into this height together with the controls below the pages.
    setFixedSize(449, 518);
    // The control members hold no usable pointers until this has run, so connectHandlers must stay
    // after it. It also means that the start values and ticks set during building cannot trigger a
    // handler connected there.
    buildControls();
    connectHandlers();
}

TFormEditValPairFly::~TFormEditValPairFly() = default;

void TFormEditValPairFly::applyActivationRecord(const ActivationRecord& record)
{
    // A record without an adaptation part changes nothing: both labels keep the colours they
    // already have, which for the last buy price is the silver set in buildControls().
    if (!record.adaptation)
        return;
    settingskit::setTextColour(STLastPriceOrderBuyFilling,
                               settingskit::colourOfStored(record.adaptation->lastPriceOrderBuyFillingColour));
    settingskit::setTextColour(lblNotBuy, settingskit::colourOfStored(record.adaptation->lblNotBuyColour));
}

// Builds the window from the outside in: each tab widget or group exists before the controls
// placed in it. It only creates, names and sets start states; the pair's values come later. It is
// meant for a single run, since a second one would create a second set of controls and replace the
// member pointers.
void TFormEditValPairFly::buildControls()
{
    // The pages.
    PageBuy = named(new QTabWidget(this), "PageBuy");
    QWidget* longPage = page(PageBuy, "LONG", S(u"LONG (рост)"));
    QWidget* shortPage = page(PageBuy, "TabSheet7", S(u"SHORT (падение)"));
    QWidget* notifyPage = page(PageBuy, "TabSheet3", S(u"Оповещение"));
    // Created under the window but shown on the LONG page: it moves there when the layout that
    // holds it joins that page below.
    STLastPriceOrderBuyFilling = label(this, "STLastPriceOrderBuyFilling", S(u"цена покупки "));
    STLastPriceOrderBuyFilling->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    STLastPriceOrderBuyFilling->setToolTip(
        S(u"Цена покупки предыдущего исполненного ордера\r\nпо текущей валютной паре"));
    settingskit::setTextColour(STLastPriceOrderBuyFilling, QColor(0xC0, 0xC0, 0xC0)); // silver
    // Starts hidden, and nothing in this function shows it again. The tooltip, colour and
    // alignment are ready for the moment a price is filled in.
    STLastPriceOrderBuyFilling->hide();
    // A bare layout instead of row(), because here the stretch has to come before the label to
    // push it to the right edge, while row() puts its stretch last.
    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(STLastPriceOrderBuyFilling);
    // The cast is needed because addLayout belongs to the box layouts and not to the QLayout base
    // that layout() returns. page() made this one, so its type is known.
    static_cast<QVBoxLayout*>(longPage->layout())->addLayout(top);
    PageControl1 = named(new QTabWidget(longPage), "PageControl1");
    add(longPage, PageControl1);
    QWidget* buyPage = page(PageControl1, "TabSheet5", S(u"Покупка"));
    QWidget* sellPage = page(PageControl1, "Продажа", S(u"Продажа"));
    QWidget* morePage = page(PageControl1, "TabSheet4", S(u"Дополнительно"));

    // Buy: the deposit.
    GBDepoView = group(buyPage, "GBDepoView", S(u" Депо "));
    lblBuyFAQ = label(GBDepoView, "lblBuyFAQ", QString());
    // The text is empty for now. Wrapping lets a long one grow downwards instead of asking for
    // more width than the fixed window has.
    lblBuyFAQ->setWordWrap(true);
    edtDepoProcent = edit(GBDepoView, "edtDepoProcent", true);
    edtDepoProcent->setToolTip(S(u"указание процентного депо"));
    edtDepo = edit(GBDepoView, "edtDepo", true);
    edtDepo->setToolTip(S(u"указание фиксированного депо"));
    STVal = label(GBDepoView, "STVal", QString());
    // Names, hints and percents are matched by position: index 2 gives lblEdtDepoManualProcent50
    // with the text "50" and the hint for 50%. Another step needs an entry in all three arrays, a
    // larger member array, a higher loop bound and a place in the row below.
    const char* const quickNames[5] = {"lblEdtDepoManualProcent10", "lblEdtDepoManualProcent25",
                                       "lblEdtDepoManualProcent50", "lblEdtDepoManualProcent75",
                                       "lblEdtDepoManualProcent100"};
    const QString quickHints[5] = {S(u"добавить 10% от депо"), S(u"добавить 25% от депо"), S(u"добавить 50% от депо"),
                                   S(u"добавить 75% от депо"), S(u"добавить 100% депо")};
    const int quickPercents[5] = {10, 25, 50, 75, 100};
    for (int i = 0; i < 5; ++i) {
        lblEdtDepoManualProcent[i] = label(GBDepoView, quickNames[i], QString::number(quickPercents[i]));
        lblEdtDepoManualProcent[i]->setToolTip(quickHints[i]);
        lblEdtDepoManualProcent[i]->setCursor(Qt::PointingHandCursor);
    }
    lblLongProcentValue = label(GBDepoView, "lblLongProcentValue", S(u"Будет использоваться депо:"));
    add(GBDepoView, lblBuyFAQ);
    // The fields go into the row in reading order: percent edit, "%", "или", fixed amount, its
    // unit label, then the five quick-fill labels, which share the single "%" at the end.
    add(GBDepoView,
        row(GBDepoView, {edtDepoProcent, text(GBDepoView, S(u"%")), text(GBDepoView, S(u"или")), edtDepo, STVal,
                         lblEdtDepoManualProcent[0], lblEdtDepoManualProcent[1], lblEdtDepoManualProcent[2],
                         lblEdtDepoManualProcent[3], lblEdtDepoManualProcent[4], text(GBDepoView, S(u"%"))}));
    add(GBDepoView, lblLongProcentValue);
    add(buyPage, GBDepoView);

    // Buy: the strategy, shown and never changed here.
    QGroupBox* strategyGroup = group(buyPage, "GBStrategy", S(u" Тип стратегии "));
    // The tab indexes are 0 for the aggressive strategy, 1 for the moderate one, 2 for the maximum
    // profit and 3 for the pump. They follow from the order of the four page() calls.
    PageControlStrategy = named(new QTabWidget(strategyGroup), "PageControlStrategy");
    add(strategyGroup, PageControlStrategy);
    add(buyPage, strategyGroup);
    StrategyAgressive = page(PageControlStrategy, "StrategyAgressive", S(u"Агрессивная"));
    StrategyUmerennaya = page(PageControlStrategy, "Умеренная", S(u"Умеренная"));
    StrategyMaxProfit = page(PageControlStrategy, "StrategyMaxProfit", S(u"Макс.профит"));
    StrategyPamp = page(PageControlStrategy, "StrategyPamp", S(u"Памп"));
    // Hides only the tab of index 3, the pump page. The page stays in the widget and the other
    // indexes do not move, so the same call with true brings it back.
    PageControlStrategy->setTabVisible(3, false);
    // Minutes from 1 to 20. The moderate strategy below starts at 21, so the two ranges meet
    // without overlapping: 20 can only be set here and 21 only there. Change one bound together
    // with the other.
    SPPriceValueStrategyAgressive = spin(StrategyAgressive, "SPPriceValueStrategyAgressive", 1, 20, 10);
    chkboxStategyAgressiveStakan =
        check(StrategyAgressive, "chkboxStategyAgressiveStakan", S(u"Брать закупочную цену по краям стаканов"));
    lblInfoStrategyAggresive = link(StrategyAgressive, "lblInfoStrategyAggresive");
    add(StrategyAgressive, row(StrategyAgressive, {SPPriceValueStrategyAgressive, text(StrategyAgressive, S(u"мин")),
                                                   lblInfoStrategyAggresive}));
    add(StrategyAgressive, chkboxStategyAgressiveStakan);
    // The upper bound of 1440 minutes is one full day; the start value of 180 is three hours.
    SPPriceValueStrategyUmerennaya = spin(StrategyUmerennaya, "SPPriceValueStrategyUmerennaya", 21, 1440, 180);
    lblInfoStrategyUmerennaya = link(StrategyUmerennaya, "lblInfoStrategyUmerennaya");
    add(StrategyUmerennaya, row(StrategyUmerennaya, {SPPriceValueStrategyUmerennaya,
                                                     text(StrategyUmerennaya, S(u"мин")), lblInfoStrategyUmerennaya}));
    edtMaxProfitBuy = edit(StrategyMaxProfit, "edtMaxProfitBuy", true);
    // A starting text only, as are the "10" of the sell edit and the 720 minutes, half a day, of
    // the time box. Whatever fills the window for a pair replaces them.
    edtMaxProfitBuy->setText(QStringLiteral("35"));
    edtMaxProfitBuy->setToolTip(
        S(u"% отступа вверх от средней цены ПОКУПКИ внутри среднесуточного коридора колебаний цены\r\n\r\nВАЖНО!\r\n"
          u"чем выше данное значение, тем ниже будет общий % профита"));
    edtMaxProfitSell = edit(StrategyMaxProfit, "edtMaxProfitSell", true);
    edtMaxProfitSell->setText(QStringLiteral("10"));
    edtMaxProfitSell->setToolTip(
        S(u"% отступа от среднесуточной цены ПРОДАЖИ в диапазоне коридора колебаний цены\r\n\r\nВАЖНО!\r\nчем меньше "
          u"данное значение, тем выше будет общий % профита"));
    SPMaxProfitTime = spin(StrategyMaxProfit, "SPMaxProfitTime", 30, 1440, 720);
    lblInfoStrategyMaxProfit = link(StrategyMaxProfit, "lblInfoStrategyMaxProfit");
    add(StrategyMaxProfit,
        row(StrategyMaxProfit, {text(StrategyMaxProfit, S(u"% закупки")), edtMaxProfitBuy,
                                text(StrategyMaxProfit, S(u"% продажи")), edtMaxProfitSell, lblInfoStrategyMaxProfit}));
    add(StrategyMaxProfit, row(StrategyMaxProfit, {text(StrategyMaxProfit, S(u"промежуток времени")), SPMaxProfitTime,
                                                   text(StrategyMaxProfit, S(u"мин"))}));
    // The pump tab: only a pair stored with that strategy shows it; nothing here acts on it.
    auto* pumpPanel = named(new QWidget(StrategyPamp), "PanelPump");
    // Laid out by hand and not by row(), because the panel needs an object name and is hidden as a
    // whole.
    auto* pumpLayout = new QHBoxLayout(pumpPanel);
    pumpLayout->setContentsMargins(0, 0, 0, 0);
    // These four controls have no members, so their object names are the only handle on them. The
    // list type is spelled out because the elements are pointers to different classes, from which
    // the loop could not deduce a common type.
    for (QWidget* w : std::initializer_list<QWidget*>{
             label(pumpPanel, "lblPumpInfo", S(u"Стратегия: Не настроена")),
             check(pumpPanel, "chkboxStategyPumpDisabled", S(u"Отключить стратегию")),
             named(new QPushButton(S(u"Настройка"), pumpPanel), "btnPumpSettings"),
             named(new QPushButton(S(u"Удалить настройку"), pumpPanel), "btnDelPumpSettings")})
        pumpLayout->addWidget(w);
    pumpPanel->hide();
    auto* download = named(new QPushButton(S(u"Скачать"), StrategyPamp), "btnPythonDownload");
    // Hidden before it enters its row, so only the label beside it is visible when the tab is
    // shown.
    download->hide();
    add(StrategyPamp, row(StrategyPamp, {label(StrategyPamp, "lblPumpInfo0", S(u"Не установлен python")), download}));
    add(StrategyPamp, pumpPanel);

    // Buy: the buy percent.
    lblProcentBuy = label(buyPage, "lblProcentBuy", S(u"% от стоимости ордера"));
    // At most five characters, enough for a value such as 12.34. The deposit edits above pass no
    // limit, since an amount can be much longer.
    edtProcentBuy = edit(buyPage, "edtProcentBuy", true, 5);
    edtProcentBuy->setToolTip(S(u"На такой процент ниже от средней закупочной цены будет покупаться ордер. \r\nПри "
                                u"автоматическом выборе, устанавливается значение 0,35%."));
    chkboxProcentBuy = check(buyPage, "chkboxProcentBuy", S(u"Авто"), S(u"Будет указано значение (0,35%)"));
    add(buyPage, row(buyPage, {lblProcentBuy, edtProcentBuy, chkboxProcentBuy}));

    // Buy: further settings, on two tabs.
    QGroupBox* moreGroup = group(buyPage, "GBMore", S(u" Дополнительная настройка "));
    // A third level of tabs, inside a group on the buy tab. Its pages hold only rows, and each
    // gets its own stretch once the last row is in.
    PageControlMore = named(new QTabWidget(moreGroup), "PageControlMore");
    add(moreGroup, PageControlMore);
    add(buyPage, moreGroup);
    QWidget* holdPage = page(PageControlMore, "TabSheetHold", S(u"Время жизни ордера"));
    QWidget* freezPage = page(PageControlMore, "TabSheetFreez", S(u"Автозаморозка\\Разморозка"));
    lblHoldOrder = label(holdPage, "lblHoldOrder", S(u"Держать ордер на покупку не более"));
    SpinHold = spin(holdPage, "SpinHold", 1, 1440, 1);
    add(holdPage, row(holdPage, {lblHoldOrder, SpinHold, text(holdPage, S(u"мин"))}));
    chkboxNotHoldOrderBuy = check(holdPage, "chkboxNotHoldOrderBuy", S(u"Cледить за изменением цен в стакане"));
    chkboxNotHoldOrderBuyMinProcent = check(holdPage, "chkboxNotHoldOrderBuyMinProcent", S(u"минимальный %"),
                                            S(u"Минимальное значение изменения цены в стакане"));
    // Disabled together with its percent edit, as chkboxNotHoldOrderBuy above starts unticked.
    // Nothing in this function enables either of them; that is left to the filling and the
    // handlers.
    chkboxNotHoldOrderBuyMinProcent->setEnabled(false);
    edtNotHoldOrderBuyProcent = edit(holdPage, "edtNotHoldOrderBuyProcent", true, 5);
    edtNotHoldOrderBuyProcent->setEnabled(false);
    add(holdPage, row(holdPage, {chkboxNotHoldOrderBuy}));
    add(holdPage, row(holdPage, {chkboxNotHoldOrderBuyMinProcent, edtNotHoldOrderBuyProcent, text(holdPage, S(u"%"))}));
    chkboxPriceBuyHigh =
        check(holdPage, "chkboxPriceBuyHigh", S(u"Не покупать если цена покупки по боту выше"),
              S(u"Если закупочная цена по боту выше чем данное значение, то ордер не будет создаваться"));
    edtPriceBuyHigh = edit(holdPage, "edtPriceBuyHigh", true);
    // Matches the unticked chkboxPriceBuyHigh beside it: the limit can be typed only once
    // something enables the edit.
    edtPriceBuyHigh->setEnabled(false);
    STVal2 = label(holdPage, "STVal2", QString());
    add(holdPage, row(holdPage, {chkboxPriceBuyHigh, edtPriceBuyHigh, STVal2}));
    chkboxAutoBuyFreez = check(freezPage, "chkboxAutoBuyFreez", S(u"Автозаморозка "));
    lblAutoBuyFreezProcentDown = label(freezPage, "lblAutoBuyFreezProcentDown", S(u"% падения цены"));
    // Made without the number filter, like the rise percent below and both trailing-stop edits. It
    // accepts any characters, so code that reads it has to check that the text is a number.
    edtAutoBuyFreezProcentDown = edit(freezPage, "edtAutoBuyFreezProcentDown", false);
    lblAutoBuyFreezPeriodDown = label(freezPage, "lblAutoBuyFreezPeriodDown", S(u"период"));
    SPAutoBuyFreezPeriodDown = spin(freezPage, "SPAutoBuyFreezPeriodDown", 1, 1440, 30);
    add(freezPage, row(freezPage, {chkboxAutoBuyFreez, lblAutoBuyFreezProcentDown, edtAutoBuyFreezProcentDown,
                                   lblAutoBuyFreezPeriodDown, SPAutoBuyFreezPeriodDown}));
    lblAutoBuyFreezProcentUp = label(freezPage, "lblAutoBuyFreezProcentUp", S(u"% роста цены"));
    edtAutoBuyFreezProcentUp = edit(freezPage, "edtAutoBuyFreezProcentUp", false);
    lblAutoBuyFreezPeriodUp = label(freezPage, "lblAutoBuyFreezPeriodUp", S(u"период"));
    SPAutoBuyFreezPeriodUp = spin(freezPage, "SPAutoBuyFreezPeriodUp", 1, 1440, 30);
    add(freezPage,
        row(freezPage, {label(freezPage, "lblAutoBuyFreezDisable", S(u"Авторазморозка")), lblAutoBuyFreezProcentUp,
                        edtAutoBuyFreezProcentUp, lblAutoBuyFreezPeriodUp, SPAutoBuyFreezPeriodUp}));
    chkboxAutoBuyFreezTime =
        check(freezPage, "chkboxAutoBuyFreezTime", S(u"Отсроченный ордер на покупку после авторазморозки"),
              S(u"В случае если за выбранный интервал времени цена снова не ушла вниз,\r\nбудет создан ордер на "
                u"покупку"));
    // At most 180 minutes, unlike the two periods above, which go up to a full day of 1440.
    SPAutoBuyFreezPeriodTime = spin(freezPage, "SPAutoBuyFreezPeriodTime", 1, 180, 5);
    add(freezPage, row(freezPage, {chkboxAutoBuyFreezTime, SPAutoBuyFreezPeriodTime}));
    // Everything that depends on the unticked chkboxAutoBuyFreez starts disabled, labels included,
    // so that the rows look grey as a whole. The box itself is left out, since it is the way to
    // switch the rest on. A control added to these rows belongs in this list as well.
    for (QWidget* w : std::initializer_list<QWidget*>{
             lblAutoBuyFreezProcentDown, edtAutoBuyFreezProcentDown, lblAutoBuyFreezPeriodDown,
             SPAutoBuyFreezPeriodDown, lblAutoBuyFreezProcentUp, edtAutoBuyFreezProcentUp, lblAutoBuyFreezPeriodUp,
             SPAutoBuyFreezPeriodUp, chkboxAutoBuyFreezTime, SPAutoBuyFreezPeriodTime})
        w->setEnabled(false);
    // The stretches come only now, after the last rows. buyPage needs one of its own below its
    // groups, because the stretch of an inner page has no effect on the outer one.
    stretch(holdPage);
    stretch(freezPage);
    stretch(buyPage);

    // Sell.
    lblRaznicaCeni = label(sellPage, "lblRaznicaCeni", S(u"Профит"));
    edtRaznicaCeni = edit(sellPage, "edtRaznicaCeni", true);
    edtRaznicaCeni->setToolTip(S(u"Указание % профита при продаже ордера"));
    chkboxRaznicaCeni = check(sellPage, "chkboxRaznicaCeni", S(u"Авто"), S(u"Будет указано значение (0,65%)"));
    add(sellPage, row(sellPage, {lblRaznicaCeni, edtRaznicaCeni, text(sellPage, S(u"%")), chkboxRaznicaCeni}));
    chkboxNotHoldOrderSell = check(sellPage, "chkboxNotHoldOrderSell", S(u"Продавать сразу как только куплен ордер"));
    // Ticked and disabled, so the user sees the setting but cannot change it with a click. Code
    // can still call setChecked on a disabled box, and that emits toggled as usual.
    chkboxNotHoldOrderSell->setChecked(true);
    chkboxNotHoldOrderSell->setEnabled(false);
    add(sellPage, chkboxNotHoldOrderSell);
    chkboxAllowHighProfit = check(
        sellPage, "chkboxAllowHighProfit", S(u"Продажа купленных ордеров (long и short) выше заданного профита"),
        S(u"Если продажная цена, ниже чем текущая продажная цена по бирже, то бот выставит цену продажи по текущей "
          u"стоимости биржи \r\n\r\nНапример:\r\nКупили по 1500, профит установлен 0,6%, стоимость продажи составит "
          u"1500+0,6%=1509, но текущая цена продажи на бирже составляет 1515(это уже 1%), бот выставит цену продажи "
          u"по 1515\r\n"));
    add(sellPage, chkboxAllowHighProfit);
    chkboxNotBuyAfterSell = check(sellPage, "chkboxNotBuyAfterSell", S(u"Заморозка валютной пары после продажи"),
                                  S(u"После срабатывания ордера продажи валютная пара заморозиться\r\n\r\nВАЖНО! при "
                                    u"нажатии - параметр сохраняется сразу"));
    add(sellPage, chkboxNotBuyAfterSell);
    // The group has no title; the TrailingStop box added first serves as its heading.
    QGroupBox* trailingGroup = group(sellPage, "GBTrailingStop", QString());
    chkboxTrailingStop = check(trailingGroup, "chkboxTrailingStop", S(u"TrailingStop"));
    chkboxTrailingStop->setEnabled(false);
    lblPorogTrailingStop = label(trailingGroup, "lblPorogTrailingStop", S(u"порог включения"));
    edtPorogTrailingStop = edit(trailingGroup, "edtPorogTrailingStop", false);
    lblProcentFirstTrailingStop =
        label(trailingGroup, "lblProcentFirstTrailingStop", S(u"% безубыточности при первом поднятии TrailingStop"));
    edtProcentFirstTrailingStop = edit(trailingGroup, "edtProcentFirstTrailingStop", false);
    stProcentFirstTrailingStop = label(trailingGroup, "stProcentFirstTrailingStop", S(u"%"));
    lblProcentFirstTrailingStopInfo = label(trailingGroup, "lblProcentFirstTrailingStopInfo", QString());
    lblProcentFirstTrailingStopInfo->setToolTip(
        S(u"Для изменения отключите параметр  в настройке бота\r\n\"Общий % безубыточности при первом поднятии "
          u"TrailingStop\""));
    // Hidden before it goes into its row, where it sits beside the percent edit and the "%" label.
    // The explicit hide is kept when the window is shown.
    lblProcentFirstTrailingStopInfo->hide();
    add(trailingGroup, chkboxTrailingStop);
    add(trailingGroup, row(trailingGroup, {lblPorogTrailingStop, edtPorogTrailingStop, text(trailingGroup, S(u"%"))}));
    add(trailingGroup, lblProcentFirstTrailingStop);
    add(trailingGroup,
        row(trailingGroup, {edtProcentFirstTrailingStop, stProcentFirstTrailingStop, lblProcentFirstTrailingStopInfo}));
    // As the unticked box leaves them; only the filling ticks it.
    for (QWidget* w : std::initializer_list<QWidget*>{edtPorogTrailingStop, lblPorogTrailingStop})
        w->setEnabled(false);
    add(sellPage, trailingGroup);
    stretch(sellPage);

    // More: price protection.
    chkboxZashitaCeni = check(morePage, "chkboxZashitaCeni", S(u"Защита от резкого изменения цены покупки "),
                              S(u"Защита от резкого изменения цены покупки, например при дампе валюты, \r\nкогда за "
                                u"короткий промежуток времени (например за 3 мин)\r\nцена может упасть от 5% и выше "
                                u"процентов."));
    lblZashitaCeni = label(morePage, "lblZashitaCeni", S(u"Разница цены"));
    // Three characters leave room for a value such as 5.5 or 100, but not for 12.5.
    edtZashitaCeni = edit(morePage, "edtZashitaCeni", true, 3);
    lblEditCountZashitaCeni = label(morePage, "lblEditCountZashitaCeni", S(u"Кол-во проверок"));
    SPEditCountZashitaCeni = spin(morePage, "SPEditCountZashitaCeni", 1, 60, 3);
    add(morePage, chkboxZashitaCeni);
    add(morePage, row(morePage, {lblZashitaCeni, edtZashitaCeni, text(morePage, S(u"%")), lblEditCountZashitaCeni,
                                 SPEditCountZashitaCeni}));
    stretch(morePage);

    // Short: only its switch back to long.
    chkboxEnableTralingActivShort =
        check(shortPage, "chkboxEnableTralingActivShort", S(u"Переключение short в long"),
              S(u"Автоматическое переключение ордера short в ордер long\r\nc последующей активацией "
                u"TrailingStop+StopLoss\r\n\r\nДельта % считается от параметра\r\n\"Процент безубыточности при "
                u"первом поднятии TrailingStop\"\r\nпо умолчанию утсановлено 0.2%"));
    // Disabled from the start, and nothing in this function enables it, so the state has to come
    // from the filling or a handler.
    chkboxEnableTralingActivShort->setEnabled(false);
    add(shortPage, chkboxEnableTralingActivShort);
    stretch(shortPage);

    // Notifications.
    PG = named(new QTabWidget(notifyPage), "PG");
    add(notifyPage, PG);
    QWidget* smsPage = page(PG, "TabSheet1", S(u"SMS"));
    // The SMS tab takes index 0 and is hidden at once. Its page and controls are still built
    // below, so the members that point to them stay valid, and the VK and Telegram tabs keep the
    // indexes 1 and 2.
    PG->setTabVisible(0, false);
    QWidget* vkPage = page(PG, "TabSheet2", S(u"ВКонтакте"));
    QWidget* telegramPage = page(PG, "TabSheet6", S(u"Телеграм"));
    lblSMSNotificationError =
        label(smsPage, "lblSMSNotificationError", S(u"не настроено оповещение\r\nНастройка\\Оповещение\\SMS"));
    GBSMSNotificationDown = group(smsPage, "GBSMSNotificationDown", S(u" Оповещение при падении "));
    GBSMSNotificationUp = group(smsPage, "GBSMSNotificationUp", S(u" Оповещение при росте "));
    add(smsPage, lblSMSNotificationError);
    add(smsPage, GBSMSNotificationDown);
    add(smsPage, GBSMSNotificationUp);
    stretch(smsPage);
    GBVK = group(vkPage, "GBVK", QString());
    GBTelegram = group(telegramPage, "GBTelegram", QString());
    // The master box is placed on the page itself, outside GBVK, so disabling the group never
    // locks the box that governs it. Telegram follows the same pattern.
    vk[0] = check(vkPage, settingskit::VkBoxNames[0], S(u"Оповещение ВК"));
    telegram[0] = check(telegramPage, settingskit::TelegramBoxNames[0], S(u"Оповещение Telergam"));
    // Starts at 1 because index 0 is the master box with its own caption. Event i uses the same
    // caption in both arrays, so vk[3] and telegram[3] stand for the same event, and the order of
    // the name and caption tables has to stay in step.
    for (int i = 1; i < 9; ++i) {
        vk[i] = check(GBVK, settingskit::VkBoxNames[i], S(settingskit::NotificationEventCaptions[i]));
        // Each event box is disabled on its own, in line with the unticked master box. Enabling
        // the group alone would therefore not be enough to make the boxes usable.
        vk[i]->setEnabled(false);
        add(GBVK, vk[i]);
        telegram[i] = check(GBTelegram, settingskit::TelegramBoxNames[i], S(settingskit::NotificationEventCaptions[i]));
        telegram[i]->setEnabled(false);
        add(GBTelegram, telegram[i]);
    }
    lblVKNotificationError =
        label(vkPage, "lblVKNotificationError", S(u"не настроено оповещение\r\nНастройка\\Оповещение\\ВКонтакте"));
    lblTelegramNotificationError = label(telegramPage, "lblTelegramNotificationError",
                                         S(u"не настроено оповещение\r\nНастройка\\Оповещение\\Телеграм"));
    // The order on the page comes from this list and not from the order of creation: master box,
    // event group, then the label for missing setup.
    for (QWidget* w : std::initializer_list<QWidget*>{vk[0], GBVK, lblVKNotificationError})
        add(vkPage, w);
    for (QWidget* w : std::initializer_list<QWidget*>{telegram[0], GBTelegram, lblTelegramNotificationError})
        add(telegramPage, w);
    stretch(vkPage);
    stretch(telegramPage);
    stretch(notifyPage);

    // Below the pages.
    chkboxNotBuy = check(this, "chkboxNotBuy", QString(), S(u"Не будут создаваться ордера на покупку"));
    lblNotBuy = label(this, "lblNotBuy", S(u"Заморозка (запрет любых действий с валютной парой)"));
    // Works on a copy of the label's font and sets it back, so only the weight changes and the
    // face and size of the window stay.
    QFont bold = lblNotBuy->font();
    bold.setBold(true);
    lblNotBuy->setFont(bold);
    lblNotBuy->setCursor(Qt::PointingHandCursor);
    btnEdit = named(new QPushButton(S(u"Редактировать"), this), "btnEdit");
    btnEdit->setMinimumHeight(36);
    Label1 = label(this, "Label1", S(u"* после редактирования окно закроется автоматически"));
    settingskit::setTextColour(Label1, QColor(0x80, 0, 0));

    // The window's own layout comes last and takes in PageBuy and the controls below it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    // The stretch factor of 1 gives all spare height to the pages; the freeze row, the button and
    // the note keep their natural height.
    layout->addWidget(PageBuy, 1);
    layout->addWidget(row(this, {chkboxNotBuy, lblNotBuy}));
    layout->addWidget(btnEdit);
    layout->addWidget(Label1);
}
