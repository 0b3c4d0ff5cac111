/*
 * Raises the price of an open sell order by a listed percentage or to a typed price; the two
 * options exclude each other. The caller passes the order through fill before showing, and
 * FormShow puts it into the labels. Changes to the options recompute the preview and overwrite
 * PriceSell, so from then on the order's old price survives only in the text of lblPrice. The
 * button checks the choice, has the order replaced off the GUI thread and closes the window on
 * success. Leaving the window goes through done, which resets the options and stops the blinking.
 */
#include "ui/positions/ManualEditSellOrderForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "database/DatabaseError.h"
#include "database/accessors/LimitAccessors.h"
#include "positions/ManualOrderEdits.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "ui/OffGuiWork.h"
#include "ui/positions/ManualEditValues.h"
#include "ui/positions/ManualEditWidgets.h"
#include "ui/settings/HourglassCursor.h"
#include "ui/settings/KeyFilters.h"

using namespace manualeditwidgets;

TFormManualEditSellOrder::TFormManualEditSellOrder(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormManualEditSellOrder"));
    setWindowTitle(QStringLiteral("Поднятие ордера sell"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(277, 257);

    GroupBox1 = group(this, "GroupBox1", QStringLiteral(" Инфо ордера "), 4, 4, 269, 130);
    const InfoLabels info = infoLabels(GroupBox1);
    lblOrder = info.order;
    lblDateTime = info.dateTime;
    lblValPair = info.pair;
    lblCount = info.count;
    lblPrice = info.price;
    lblSumma = info.amount;
    STShortOrderInfo = label(GroupBox1, "STShortOrderInfo", QStringLiteral("Short ордер!"), 190, 2, 75);
    STShortOrderInfo->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    STShortOrderInfo->hide();

    GroupBox2 = group(this, "GroupBox2", QStringLiteral(" Параметры поднятия "), 4, 138, 269, 80);
    chkboxProcentUp = check(GroupBox2, "chkboxProcentUp", QStringLiteral("% поднятия (от текущей цены)"), 6, 18, 180);
    comboxProcent = combo(GroupBox2, "comboxProcent", 190, 18, 70);
    chkboxManual = check(GroupBox2, "chkboxManual", QStringLiteral("своя цена"), 6, 46, 90);
    edtManual = edit(GroupBox2, "edtManual", 100, 46, 110);
    STVal2 = label(GroupBox2, "STVal2", QString(), 214, 46, 50);
    setGrey(edtManual, STVal2, true);

    Label7 = label(this, "Label7", QStringLiteral("Новая цена"), 8, 224, 70);
    lblNewPrice = label(this, "lblNewPrice", QString(), 80, 224, 110);
    Button1 = new QPushButton(QStringLiteral("Поднять"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(194, 222, 79, 28);

    TimerShort = new QTimer(this);
    TimerShort->setObjectName(QStringLiteral("TimerShort"));
    // The label for a short order is toggled every 750 ms, so a full blink takes 1.5 seconds.
    // FormShow starts the timer for short orders only.
    TimerShort->setInterval(750);

    settingskit::installKeyFilter(edtManual, settingskit::KeyFamily::Decimal);
    // clicked is sent for the user's clicks and not for setChecked, so the two handlers can untick
    // each other's box without setting each other off.
    connect(chkboxProcentUp, &QCheckBox::clicked, this, [this] { chkboxProcentUpClick(); });
    connect(chkboxManual, &QCheckBox::clicked, this, [this] { chkboxManualClick(); });
    // Unlike clicked, this signal and textChanged also fire when code changes the list or the
    // field, which the handlers below have to allow for.
    connect(comboxProcent, &QComboBox::currentIndexChanged, this, [this] { ManualEditSellOrderNewPrice(); });
    connect(edtManual, &QLineEdit::textChanged, this, [this] { ManualEditSellOrderNewPrice(); });
    connect(TimerShort, &QTimer::timeout, this,
            [this] { STShortOrderInfo->setVisible(!STShortOrderInfo->isVisible()); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TFormManualEditSellOrder::fill(const gridcommands::EditSellFields& fields)
{
    OrderIDSell = fields.orderIdSell;
    DateTimeSell = fields.dateTimeSell;
    Para = fields.pair;
    CountSell = fields.countSell;
    PriceSell = fields.priceSell;
    AmountSell = fields.amountSell;
    NumberBD = fields.numberBD;
    OrderShort = fields.orderShort;
    lblValPair->setText(Para);
}

void TFormManualEditSellOrder::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// OK, Escape and the title bar's close button all end here, so FormClose runs whichever way the
// window is left.
void TFormManualEditSellOrder::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFormManualEditSellOrder::FormShow()
{
    // The part after the slash: ETH/USDT gives USDT, and a pair without a slash gives an empty
    // string.
    ValPair2 = Para.section(u'/', 1, 1);
    STVal2->setText(ValPair2);
    {
        // Clearing and refilling the list would otherwise send currentIndexChanged and start
        // calculations on a half-built list.
        const QSignalBlocker block(comboxProcent);
        comboxProcent->clear();
        comboxProcent->addItems(manualedit::raisePercents());
        // Filling an empty combo box selects its first entry; -1 makes the user choose a
        // percentage.
        comboxProcent->setCurrentIndex(-1);
    }
    lblNewPrice->clear();
    MaxPriceCurrentR = 0;
    lblOrder->setText(OrderIDSell);
    lblDateTime->setText(DateTimeSell);
    lblValPair->setText(Para);
    lblCount->setText(CountSell);
    lblPrice->setText(PriceSell);
    lblSumma->setText(AmountSell);
    // Removes the mark a previous short order may have left visible. For a short the timer brings
    // it back after its first interval.
    STShortOrderInfo->hide();
    if (OrderShort)
        TimerShort->start();
}

void TFormManualEditSellOrder::FormClose()
{
    chkboxProcentUp->setChecked(false);
    chkboxManual->setChecked(false);
    TimerShort->stop();
}

void TFormManualEditSellOrder::chkboxProcentUpClick()
{
    if (chkboxProcentUp->isChecked()) {
        comboxProcent->setEnabled(true);
        // Unticked before the field is cleared, because clearing can trigger a calculation that
        // must already see only the percentage option.
        chkboxManual->setChecked(false);
        edtManual->clear();
        setGrey(edtManual, STVal2, true);
        // Called explicitly, since clearing a field that was already empty sends no signal and the
        // percentage may have been chosen earlier.
        ManualEditSellOrderNewPrice();
    } else {
        comboxProcent->setEnabled(false);
        lblNewPrice->clear();
    }
}

void TFormManualEditSellOrder::chkboxManualClick()
{
    if (chkboxManual->isChecked()) {
        setGrey(edtManual, STVal2, false);
        chkboxProcentUp->setChecked(false);
        comboxProcent->setEnabled(false);
    } else {
        edtManual->clear();
        setGrey(edtManual, STVal2, true);
        // Comes after the field is cleared, as that may itself run a calculation that touches the
        // label.
        lblNewPrice->clear();
    }
}

void TFormManualEditSellOrder::ManualEditSellOrderNewPrice()
{
    // Starts from lblPrice and not from PriceSell, so trying 1% and then 2% doesn't add the second
    // raise to the first.
    const std::optional<QString> price = manualedit::ManualEditSellOrderNewPrice(
        lblPrice->text(),
        {chkboxProcentUp->isChecked(), comboxProcent->currentText(), chkboxManual->isChecked(), edtManual->text()});
    // No value leaves the label and PriceSell as they were, whereas an empty value below blanks
    // both.
    if (!price)
        return;
    lblNewPrice->setText(price->isEmpty() ? QString() : *price + u' ' + ValPair2);
    PriceSell = *price;
}

void TFormManualEditSellOrder::Button1Click()
{
    UiBridge& ui = uiBridge();
    const manualedit::Options options{chkboxProcentUp->isChecked(), comboxProcent->currentText(),
                                      chkboxManual->isChecked(), edtManual->text()};
    QString result;
    {
        const settingskit::HourglassCursor cursor;
        if (const std::optional<QString> refusal = manualedit::raiseRefusal(options, PriceSell, lblPrice->text())) {
            // The hourglass object is still in scope here, so the normal cursor is brought back
            // before the message box waits for the user.
            ui.restoreCursor();
            ui.messageBox(*refusal, QStringLiteral("Ошибка"), UiBridge::Icon::Error);
            return;
        }
        const QString birza = ActiveBirzaName.get();
        // The cut quantity and price serve only to work out the order's amount; the call itself
        // gets CountSell and PriceSell as they are. A quantity of 0.5 at a price of 200 gives an
        // amount of 100. A figure that can't be parsed counts as 0 and makes the amount 0 too.
        const double quantity =
            numbers::tryParse(manualedits::GetValPairRazryadnostCut(Para, birza, 1, CountSell)).value_or(0);
        const double price =
            numbers::tryParse(manualedits::GetValPairRazryadnostCut(Para, birza, 0, PriceSell)).value_or(0);
        // The cancel and the new order ask the exchange: off the window's thread, the window busy meanwhile.
        try {
            result = uiwork::busyOffGui(this, [&] {
                return manualedits::GetOrderEditSellManual(Para, birza, OrderIDSell, CountSell, PriceSell,
                                                           numbers::format(quantity * price, u"0.00000000"), NumberBD,
                                                           manualedit::raisePercent(options), OrderShort);
            });
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("ОШИБКА! Цена продажи не изменена. %1"), {databaseErrorText(error)});
            // Contains the word ОШИБКА on purpose: the check below recognises a failure by that
            // word, so an exception is reported the same way as a refusal returned by the call.
            result = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");
        }
    }
    ui.restoreCursor();
    if (result.contains(u"ОШИБКА")) {
        ui.messageBox(result, QStringLiteral("Ошибка"), UiBridge::Icon::Error);
        // The window stays open with its choices, and the user can try again.
        return;
    }
    OpenOrdersClear(Para);
    // Has to run before the labels are refilled: %3 is the old price from lblPrice, %5 the new one
    // from PriceSell, and %4, the currency, is used twice.
    AddLog(QStringLiteral("Ручное обновление. По ордеру %1 валютной пары %2 изменение цены продажи c %3 %4 на %5 %4"),
           {OrderIDSell, Para, lblPrice->text(), ValPair2, PriceSell});
    ui.messageBox(QStringLiteral("Новая цена установлена"), QStringLiteral("Успех"), UiBridge::Icon::Information);
    if (!BotRunning.load() && m_refresh)
        m_refresh();
    accept();
}
