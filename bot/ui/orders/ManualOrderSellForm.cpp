#include "ui/orders/ManualOrderSellForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <mutex>

#include "database/DatabaseError.h"
#include "services/Globals.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowCommand.h"
#include "trading/commands/ManualOrderSell.h"
#include "ui/OffGuiWork.h"
#include "ui/settings/HourglassCursor.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/NoValue.h"

namespace ms = manualordersell;

namespace {

std::mutex g_hookMutex;
TFormManualOrderSell::CurrentBuyPrice g_currentBuyPrice;

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

void TFormManualOrderSell::setCurrentBuyPriceHook(CurrentBuyPrice hook)
{
    std::lock_guard lock(g_hookMutex);
    g_currentBuyPrice = std::move(hook);
}

TFormManualOrderSell::TFormManualOrderSell(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormManualOrderSell"));
    setWindowTitle(QStringLiteral("Ручное выставление ордера "));
    setModal(true);

    infoGroup = new QGroupBox(QStringLiteral(" Инфо ордера "), this);
    lblOrder = valueLabel(infoGroup, "lblOrder");
    lblDateTime = valueLabel(infoGroup, "lblDateTime");
    lblValPair = valueLabel(infoGroup, "lblValPair");
    lblCount = valueLabel(infoGroup, "lblCount");
    lblPrice = valueLabel(infoGroup, "lblPrice");
    lblSumma = valueLabel(infoGroup, "lblSumma");
    auto* info = new QFormLayout(infoGroup);
    info->addRow(QStringLiteral("Ордер ID"), lblOrder);
    info->addRow(QStringLiteral("Дата\\Время"), lblDateTime);
    info->addRow(QStringLiteral("Валютная пара"), lblValPair);
    info->addRow(QStringLiteral("Кол-во"), lblCount);
    info->addRow(QStringLiteral("Цена"), lblPrice);
    info->addRow(QStringLiteral("Сумма"), lblSumma);

    sellGroup = new QGroupBox(QStringLiteral(" Параметры продажи "), this);
    chkboxAuto = new QCheckBox(QStringLiteral("цена рассчитанная от % профита "), sellGroup);
    chkboxAuto->setObjectName(QStringLiteral("chkboxAuto"));
    lblProcentProfit = valueLabel(sellGroup, "lblProcentProfit");
    lblProcentProfit->hide();
    chkboxManual = new QCheckBox(QStringLiteral("своя цена"), sellGroup);
    chkboxManual->setObjectName(QStringLiteral("chkboxManual"));
    edtManual = new QLineEdit(sellGroup);
    edtManual->setObjectName(QStringLiteral("edtManual"));
    edtManual->setEnabled(false);
    settingskit::installKeyFilter(edtManual, settingskit::KeyFamily::Decimal);
    STVal2 = valueLabel(sellGroup, "STVal2");
    lblPriceNew = valueLabel(sellGroup, "lblPriceNew");
    auto* sell = new QVBoxLayout(sellGroup);
    auto* autoRow = new QHBoxLayout;
    autoRow->addWidget(chkboxAuto);
    autoRow->addWidget(lblProcentProfit);
    autoRow->addStretch();
    auto* ownRow = new QHBoxLayout;
    ownRow->addWidget(chkboxManual);
    ownRow->addWidget(edtManual);
    ownRow->addWidget(STVal2);
    auto* newRow = new QHBoxLayout;
    newRow->addWidget(new QLabel(QStringLiteral("Цена продажи"), sellGroup));
    newRow->addWidget(lblPriceNew);
    newRow->addStretch();
    sell->addLayout(autoRow);
    sell->addLayout(ownRow);
    sell->addLayout(newRow);

    btnSell = new QPushButton(QStringLiteral("Выставить на продажу"), this);
    btnSell->setObjectName(QStringLiteral("btnSell"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(infoGroup);
    layout->addWidget(sellGroup);
    layout->addWidget(btnSell);

    connect(chkboxAuto, &QCheckBox::clicked, this, &TFormManualOrderSell::chkboxAutoClick);
    connect(chkboxManual, &QCheckBox::clicked, this, &TFormManualOrderSell::chkboxManualClick);
    connect(edtManual, &QLineEdit::textChanged, this, &TFormManualOrderSell::edtManualChange);
    connect(btnSell, &QPushButton::clicked, this, &TFormManualOrderSell::btnSellClick);
    paintManualEdit();
}

void TFormManualOrderSell::setRefreshes(std::function<void()> reloadOpenOrdersGrid,
                                        std::function<void()> updateOpenOrders, std::function<void()> updateHistory)
{
    m_reloadOpenOrdersGrid = std::move(reloadOpenOrdersGrid);
    m_updateOpenOrders = std::move(updateOpenOrders);
    m_updateHistory = std::move(updateHistory);
}

QString TFormManualOrderSell::quote() const
{
    return ValPair.section(u'/', 1);
}

void TFormManualOrderSell::paintManualEdit()
{
    const QColor colour = palette().color(edtManual->isEnabled() ? QPalette::Base : QPalette::Midlight);
    for (QWidget* widget : {static_cast<QWidget*>(edtManual), static_cast<QWidget*>(STVal2)}) {
        QPalette p = widget->palette();
        p.setColor(QPalette::Base, colour);
        p.setColor(QPalette::Window, colour);
        widget->setPalette(p);
        widget->setAutoFillBackground(true);
    }
}

void TFormManualOrderSell::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormManualOrderSell::closeEvent(QCloseEvent* event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TFormManualOrderSell::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFormManualOrderSell::FormShow()
{
    // A row without a buy id comes as "null": shown as the grids show a missing value.
    lblOrder->setText(settingskit::shownValue(OrderID));
    lblDateTime->setText(DateT);
    lblValPair->setText(ValPair);
    lblCount->setText(Quantity);
    lblPrice->setText(Price);
    lblSumma->setText(Summ);
    ProcentSell.replace(u',', u'.');
    lblProcentProfit->setText(ProcentSell + u'%');
    btnSell->setEnabled(OrderID != u"null");
    STVal2->setText(quote());
    lblPriceNew->clear();
    CurrentBuyPrice hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_currentBuyPrice;
    }
    edtManual->setToolTip(hook ? QStringLiteral("Текущая цена покупки - ") + hook(ValPair, ActiveBirzaName.get()) +
                                     u' ' + quote()
                               : QStringLiteral("Текущая цена покупки недоступна"));
}

void TFormManualOrderSell::FormClose()
{
    chkboxAuto->setChecked(false);
    chkboxManual->setChecked(false);
    edtManual->clear();
    edtManual->setEnabled(false);
    lblProcentProfit->hide();
    paintManualEdit();
}

void TFormManualOrderSell::chkboxAutoClick()
{
    if (!chkboxAuto->isChecked()) {
        lblProcentProfit->hide();
        return;
    }
    lblProcentProfit->show();
    chkboxManual->setChecked(false);
    edtManual->setEnabled(false);
    edtManual->clear();
    paintManualEdit();
    ManualOrderSellNewPrice(0);
}

void TFormManualOrderSell::chkboxManualClick()
{
    if (!chkboxManual->isChecked()) {
        edtManual->setEnabled(false);
        paintManualEdit();
        return;
    }
    lblProcentProfit->hide();
    chkboxAuto->setChecked(false);
    edtManual->setEnabled(true);
    paintManualEdit();
    lblPriceNew->clear();
}

void TFormManualOrderSell::edtManualChange()
{
    ManualOrderSellNewPrice(1);
}

void TFormManualOrderSell::ManualOrderSellNewPrice(int mode)
{
    if (mode == 0)
        lblPriceNew->setText(ms::newPriceFromPercent(lblPrice->text(), lblProcentProfit->text(), quote()));
    else
        lblPriceNew->setText(ms::newPriceFromOwn(edtManual->text(), quote()));
}

void TFormManualOrderSell::btnSellClick()
{
    settingskit::HourglassCursor hourglass;
    const QString exchange = ActiveBirzaName.get();
    // The sale's requests give up after the bounded offline checks instead of waiting for the network.
    const services::WindowCommandScope scope(CountRepeatAPI);
    const ms::SellInput input{.percentTicked = chkboxAuto->isChecked(),
                              .ownTicked = chkboxManual->isChecked(),
                              .ownPrice = edtManual->text(),
                              .orderPrice = lblPrice->text(),
                              .quantity = lblCount->text(),
                              .shownNewPrice = lblPriceNew->text(),
                              .pair = lblValPair->text(),
                              .idNumber = IDNumber,
                              .exchange = exchange};
    // The sale and the refresh after it ask the exchange: off the window's thread, the window busy meanwhile.
    ms::SellResult result;
    try {
        result = uiwork::busyOffGui(this, [&] {
            ms::SellResult sold = ms::sell(input);
            if (sold.end == ms::SellEnd::Sold && !BotRunning.load())
                ms::refreshAfterSale(ValPair, exchange);
            return sold;
        });
    } catch (const std::exception& error) {
        hourglass.restore();
        AddLog(QStringLiteral("ОШИБКА! Ручная продажа не выполнена. %1"), {databaseErrorText(error)});
        uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                              QStringLiteral("Ошибка"), UiBridge::Icon::Error);
        return;
    }
    if (result.end != ms::SellEnd::Sold)
        return;
    if (!BotRunning.load()) {
        if (m_reloadOpenOrdersGrid) {
            try {
                m_reloadOpenOrdersGrid();
            } catch (const std::exception& error) {
                AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {databaseErrorText(error)});
            }
        }
    }
    hourglass.restore();
    if (m_updateOpenOrders)
        m_updateOpenOrders();
    uiBridge().messageBox(QStringLiteral("Успешно создан ордер ") + result.orderId, QStringLiteral("Успех"),
                          UiBridge::Icon::Information);
    if (m_updateHistory)
        m_updateHistory();
    accept();
}
