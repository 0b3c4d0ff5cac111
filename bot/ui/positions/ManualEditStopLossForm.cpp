/*
 * Changes the stop-loss or the trailing stop of an open sell order, one tab for each, by a listed
 * percentage or an own value. The caller passes the order through fill, and FormShow keeps the
 * present stops as the old values. Both tabs share their handlers: page returns the controls of
 * the tab asked for, and a calculation stores its result for the tab in view. The button acts on
 * that tab only. A new trailing stop also brings a new stop-loss, which the user has to confirm
 * before anything is sent.
 */
#include "ui/positions/ManualEditStopLossForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "positions/ManualOrderEdits.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "ui/WindowFit.h"
#include "ui/positions/ManualEditValues.h"
#include "ui/positions/ManualEditWidgets.h"
#include "ui/settings/HourglassCursor.h"
#include "ui/settings/KeyFilters.h"

using namespace manualeditwidgets;

TFormManualEditStopLoss::TFormManualEditStopLoss(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormManualEditStopLoss"));
    setWindowTitle(QStringLiteral("Редактирование StopLoss_TrailingStop"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(275, 327);

    GroupBox1 = group(this, "GroupBox1", QStringLiteral(" Инфо ордера "), 4, 4, 267, 166);
    const InfoLabels info = infoLabels(GroupBox1);
    lblOrder = info.order;
    lblDateTime = info.dateTime;
    lblValPair = info.pair;
    lblCount = info.count;
    lblPrice = info.price;
    lblSumma = info.amount;
    // nextRow is where the rows shared with the other order windows end; the two stop rows follow
    // it 18 pixels apart.
    lblStopLoss = infoRow(GroupBox1, QStringLiteral("StopLoss"), "lblStopLoss", info.nextRow);
    lblTrailingStop = infoRow(GroupBox1, QStringLiteral("TrailingStop"), "lblTrailingStop", info.nextRow + 18);

    PageControlType = new QTabWidget(this);
    PageControlType->setObjectName(QStringLiteral("PageControlType"));
    PageControlType->setGeometry(4, 174, 267, 110);
    // Builds one tab. The controls come in as references to pointers, so the call fills the class
    // members directly and both tabs get the same layout.
    const auto makePage = [&](const char* name, const char* groupName, QGroupBox*& box, const char* percentName,
                              QCheckBox*& percent, const char* listName, QComboBox*& list, const char* ownName,
                              QCheckBox*& own, const char* editName, QLineEdit*& edit, const char* currencyName,
                              QLabel*& currency) {
        // Created without a parent; addTab below hands the page to the tab widget, which then owns
        // it.
        auto* pageWidget = new QWidget;
        pageWidget->setObjectName(QString::fromLatin1(name));
        box = group(pageWidget, groupName, QStringLiteral(" Параметры редактирования "), 2, 2, 257, 76);
        percent = check(box, percentName, QStringLiteral("% редактирования"), 6, 18, 130);
        list = combo(box, listName, 150, 18, 100);
        list->addItems(manualedit::stopLossPercents());
        // Filling the list selected its first entry; -1 leaves the choice to the user.
        list->setCurrentIndex(-1);
        own = check(box, ownName, QStringLiteral("свое значение"), 6, 46, 110);
        // Qualified because the parameter named edit hides the helper of the same name.
        edit = manualeditwidgets::edit(box, editName, 120, 46, 90);
        edit->setMaxLength(10);
        currency = label(box, currencyName, QString(), 214, 46, 40);
        setGrey(edit, currency, true);
        settingskit::installKeyFilter(edit, settingskit::KeyFamily::Decimal);
        return pageWidget;
    };
    PStopLoss = makePage("PStopLoss", "GroupBox2", GroupBox2, "chkboxProcentStopLoss", chkboxProcentStopLoss,
                         "comboxProcentStopLoss", comboxProcentStopLoss, "chkboxManualStopLoss", chkboxManualStopLoss,
                         "edtManualStopLoss", edtManualStopLoss, "STVal2StopLoss", STVal2StopLoss);
    PTrailingStop =
        makePage("PTrailingStop", "GroupBox3", GroupBox3, "chkboxProcentTrailing", chkboxProcentTrailing,
                 "comboxProcentTrailing", comboxProcentTrailing, "chkboxManualTrailing", chkboxManualTrailing,
                 "edtManualTrailing", edtManualTrailing, "STVal2Trailing", STVal2Trailing);
    PageControlType->addTab(PStopLoss, QStringLiteral("StopLoss"));
    PageControlType->addTab(PTrailingStop, QStringLiteral("TrailingStop"));

    lblType = label(this, "lblType", QStringLiteral("Новый StopLoss"), 8, 294, 110);
    ui::holdCaptions(*lblType, {QStringLiteral("Новый StopLoss"), QStringLiteral("Новый TrailingStop")});
    lblNewPrice = label(this, "lblNewPrice", QString(), 8, 310, 150);
    Button1 = new QPushButton(QStringLiteral("Редактировать"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(170, 292, 101, 28);

    // Connected after both tabs are added. The first addTab already sends currentChanged, and the
    // handler uses lblType and lblNewPrice, which don't exist at that point.
    connect(PageControlType, &QTabWidget::currentChanged, this, [this] { PageControlTypeChange(); });
    // Both tabs get the same four connections. The tab is captured by value for the clicks, while
    // the two calculations ask which tab is in view.
    for (const bool trailing : {false, true}) {
        const Page p = page(trailing);
        connect(p.percent, &QCheckBox::clicked, this, [this, trailing] { percentClick(trailing); });
        connect(p.own, &QCheckBox::clicked, this, [this, trailing] { ownClick(trailing); });
        connect(p.list, &QComboBox::currentIndexChanged, this, [this] { ManualEditStopLossNewPrice(); });
        connect(p.edit, &QLineEdit::textChanged, this, [this] { ManualEditStopLossNewPrice(); });
    }
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// The pointers are returned in the order Page declares them: percentage box, list, own-value box,
// field, currency. The bundle owns nothing and is valid once the constructor has built both tabs.
TFormManualEditStopLoss::Page TFormManualEditStopLoss::page(bool trailing) const
{
    if (trailing)
        return {chkboxProcentTrailing, comboxProcentTrailing, chkboxManualTrailing, edtManualTrailing, STVal2Trailing};
    return {chkboxProcentStopLoss, comboxProcentStopLoss, chkboxManualStopLoss, edtManualStopLoss, STVal2StopLoss};
}

bool TFormManualEditStopLoss::trailingPage() const
{
    // Compares the page and not its index, so the order of the tabs doesn't matter.
    return PageControlType->currentWidget() == PTrailingStop;
}

void TFormManualEditStopLoss::fill(const gridcommands::EditStopLossFields& fields)
{
    OrderIDSell = fields.orderIdSell;
    DateTimeSell = fields.dateTimeSell;
    Para = fields.pair;
    CountSell = fields.countSell;
    PriceSell = fields.priceSell;
    AmountSell = fields.amountSell;
    NumberBD = fields.numberBD;
    StopLossForm = fields.stopLoss;
    TrailingStopForm = fields.trailingStop;
    // The pair and the two currency labels are set here and not in FormShow, so fill must run
    // before each showing.
    lblValPair->setText(Para);
    STVal2StopLoss->setText(fields.quote);
    STVal2Trailing->setText(fields.quote);
}

void TFormManualEditStopLoss::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Accepting, Escape and the title bar's close button all pass through here, which gives FormClose
// its chance on every way out.
void TFormManualEditStopLoss::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFormManualEditStopLoss::FormShow()
{
    lblOrder->setText(OrderIDSell);
    lblDateTime->setText(DateTimeSell);
    lblCount->setText(CountSell);
    lblPrice->setText(PriceSell);
    lblSumma->setText(AmountSell);
    // Cleaned before anything copies them: the labels, the old values sent with the edit and the
    // base of each calculation all use the result.
    StopLossForm = manualedit::withoutFigure(StopLossForm);
    TrailingStopForm = manualedit::withoutFigure(TrailingStopForm);
    lblStopLoss->setText(StopLossForm);
    lblTrailingStop->setText(TrailingStopForm);
    OldPriceSellStopLoss = StopLossForm;
    OldPriceTrailingStop = TrailingStopForm;
    // Must start empty, since Button1Click reads an empty label as no new price given.
    lblNewPrice->clear();
}

void TFormManualEditStopLoss::FormClose()
{
    // The boxes are unticked first, because resetting the list and the field can each start a
    // calculation, which should then find neither option chosen.
    chkboxProcentStopLoss->setChecked(false);
    chkboxManualStopLoss->setChecked(false);
    comboxProcentStopLoss->setCurrentIndex(-1);
    comboxProcentStopLoss->setEnabled(false);
    edtManualStopLoss->clear();
    setGrey(edtManualStopLoss, STVal2StopLoss, true);
}

// Puts a tab's boxes and field back to their starting state. The list is only disabled and keeps
// its selection, which counts again once the percentage box is ticked.
void TFormManualEditStopLoss::clearPage(bool trailing)
{
    const Page p = page(trailing);
    p.percent->setChecked(false);
    p.own->setChecked(false);
    p.list->setEnabled(false);
    p.edit->clear();
    setGrey(p.edit, p.currency, true);
}

void TFormManualEditStopLoss::PageControlTypeChange()
{
    const bool trailing = trailingPage();
    lblType->setText(trailing ? QStringLiteral("Новый TrailingStop") : QStringLiteral("Новый StopLoss"));
    // Resets the tab being opened, not the one being left.
    clearPage(trailing);
    // The preview is shared by both tabs, so a figure worked out for one must not stay under the
    // other's caption. Cleared last, as emptying the field may have run a calculation.
    lblNewPrice->clear();
}

void TFormManualEditStopLoss::percentClick(bool trailing)
{
    const Page p = page(trailing);
    if (p.percent->isChecked()) {
        p.list->setEnabled(true);
        // Comes before the field is cleared, so that a calculation started by the clearing no
        // longer sees the own-value option.
        p.own->setChecked(false);
        p.edit->clear();
        setGrey(p.edit, p.currency, true);
        // Needed even though clearing the field may already have calculated: an empty field sends
        // no signal when cleared.
        ManualEditStopLossNewPrice();
    } else {
        p.list->setEnabled(false);
        lblNewPrice->clear();
    }
}

void TFormManualEditStopLoss::ownClick(bool trailing)
{
    const Page p = page(trailing);
    // Ticking only opens the field; the new value is worked out as the user types, through
    // textChanged.
    if (p.own->isChecked()) {
        setGrey(p.edit, p.currency, false);
        p.percent->setChecked(false);
        p.list->setEnabled(false);
    } else {
        p.edit->clear();
        setGrey(p.edit, p.currency, true);
        lblNewPrice->clear();
    }
}

void TFormManualEditStopLoss::ManualEditStopLossNewPrice()
{
    const bool trailing = trailingPage();
    const Page p = page(trailing);
    // Always starts from the order's present stop, which the calculation never overwrites, so one
    // percentage tried after another doesn't build up.
    const std::optional<QString> value = manualedit::ManualEditStopLossNewPrice(
        trailing ? TrailingStopForm : StopLossForm,
        {p.percent->isChecked(), p.list->currentText(), p.own->isChecked(), p.edit->text()});
    if (!value) {
        // The member for the new price keeps its last value here. The empty label is what makes
        // Button1Click refuse, so label and member have to be handled together.
        lblNewPrice->clear();
        return;
    }
    // A value of 1.25 shows as 1.25 and the currency. An empty value blanks the label and is
    // stored as well, which the button then also refuses.
    lblNewPrice->setText(value->isEmpty() ? QString() : *value + u' ' + p.currency->text());
    (trailing ? NewPriceTrailingStop : NewPriceSellStopLoss) = *value;
}

void TFormManualEditStopLoss::Button1Click()
{
    UiBridge& ui = uiBridge();
    const bool trailing = trailingPage();
    const Page p = page(trailing);
    // Called while the hourglass is still in scope, hence the cursor is restored before the box
    // opens.
    const auto refuse = [&](const QString& text) {
        ui.restoreCursor();
        ui.messageBox(text, QStringLiteral("Ошибка"), UiBridge::Icon::Error);
    };
    QString result;
    {
        const settingskit::HourglassCursor cursor;
        if (!p.percent->isChecked() && !p.own->isChecked()) {
            refuse(trailing ? QStringLiteral("Не выбран параметр редактирования TrailingStop")
                            : QStringLiteral("Не выбран параметр редактирования StopLoss"));
            return;
        }
        // The label stands for the result of the last calculation, so this covers an unselected
        // percentage as well as an empty field.
        if (lblNewPrice->text().isEmpty()) {
            refuse(QStringLiteral("Не указана новая цена"));
            return;
        }
        const QString birza = ActiveBirzaName.get();
        if (!trailing) {
            // The two empty arguments stand where the trailing branch passes its old and new
            // trailing stop; here only the stop-loss pair is given.
            result = manualedits::GetOrderEditStopLossTrailingStopManual(Para, birza, OrderIDSell, OldPriceSellStopLoss,
                                                                         NewPriceSellStopLoss, {}, {});
        } else {
            const QString currency = p.currency->text();
            // Overwrites any value calculated on the other tab: the stop-loss now follows from the
            // new trailing stop and the figure read for this pair and exchange.
            NewPriceSellStopLoss =
                manualedit::stopLossOfTrailing(NewPriceTrailingStop, GetTrailingStopPorogForm(Para, birza));
            ui.restoreCursor();
            // Answering no leaves the window open with nothing sent.
            if (!ui.askYesNo(QStringLiteral("При ручном редактировании TrailingStop автоматически изменится "
                                            "StopLoss\r\rСтарое значение StopLoss: ") +
                                 OldPriceSellStopLoss + u' ' + currency +
                                 QStringLiteral("\rНовое значение StopLoss: ") + NewPriceSellStopLoss + u' ' +
                                 currency + QStringLiteral("\r\rПродолжить?"),
                             QStringLiteral("Уточнение"), UiBridge::Icon::Question))
                return;
            // Compared as whole units and not as floating point, so equal prices really compare
            // equal. With a current price of 100, a stop-loss of 100 or 105 brings up the second
            // question and 95 doesn't. It is asked only if both figures can be parsed.
            const std::optional<qint64> stopLoss = numbers::tryToUnits(NewPriceSellStopLoss);
            const std::optional<qint64> current = numbers::tryToUnits(GetCurrentBuyBirza(Para, birza));
            if (stopLoss && current && *stopLoss >= *current &&
                !ui.askYesNo(QStringLiteral("ВАЖНО! Новая рассчитаная цена StopLoss ВЫШЕ текущей цены по бирже после "
                                            "редакритирования TrailingStop бот сразу же продаст ордер\r\rТочно "
                                            "редактировать TrailingStop?"),
                             QStringLiteral("Уточнение"), UiBridge::Icon::Question))
                return;
            // Sends both pairs in one call, each old value before its new one, so the two stops
            // change together.
            result = manualedits::GetOrderEditStopLossTrailingStopManual(Para, birza, OrderIDSell, OldPriceSellStopLoss,
                                                                         NewPriceSellStopLoss, OldPriceTrailingStop,
                                                                         NewPriceTrailingStop);
        }
    }
    ui.restoreCursor();
    // Failure is recognised by this word in the returned text. The window then stays open and
    // keeps the choices.
    if (result.contains(u"ОШИБКА")) {
        ui.messageBox(result, QStringLiteral("Ошибка"), UiBridge::Icon::Error);
        return;
    }
    OpenOrdersClear(Para);
    ui.messageBox(QStringLiteral("Новая цена установлена"), QStringLiteral("Успех"), UiBridge::Icon::Information);
    // Done only while the bot is stopped, and only if a refresh was set.
    if (!BotRunning.load() && m_refresh)
        m_refresh();
    accept();
}
