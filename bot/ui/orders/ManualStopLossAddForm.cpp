#include "ui/orders/ManualStopLossAddForm.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <mutex>

#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/views/UiBridge.h"
#include "trading/commands/ManualStopLossAdd.h"
#include "trading/openorders/OrderLookups.h"
#include "ui/WindowFit.h"
#include "ui/settings/HourglassCursor.h"
#include "ui/settings/NoValue.h"

namespace {

namespace ms = manualstoploss;

constexpr int FormHeight = 430;

std::mutex g_hintMutex;
TFormManualStopLossAdd::PriceHint g_priceHint;

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int width = 110)
{
    auto* result = new QLabel(text, parent);
    if (name)
        result->setObjectName(QString::fromLatin1(name));
    result->setGeometry(x, y, width, 20);
    return result;
}

QLabel* link(QWidget* parent, const char* name, const QString& text, const QString& hint, int x, int y, int width)
{
    QLabel* result = label(parent, name, text, x, y, width);
    result->setToolTip(hint);
    result->setCursor(Qt::PointingHandCursor);
    QFont font = result->font();
    font.setBold(true);
    result->setFont(font);
    return result;
}

QLineEdit* edit(QWidget* parent, const char* name, int x, int y, int width)
{
    auto* result = new QLineEdit(parent);
    result->setObjectName(QString::fromLatin1(name));
    result->setGeometry(x, y, width, 22);
    return result;
}

} // namespace

void TFormManualStopLossAdd::setPriceHint(PriceHint hint)
{
    std::lock_guard lock(g_hintMutex);
    g_priceHint = std::move(hint);
}

TFormManualStopLossAdd::TFormManualStopLossAdd(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormManualStopLossAdd"));
    setWindowTitle(QStringLiteral("Ручное редактирование ордера"));
    setFixedSize(NarrowWidth, FormHeight);

    lblOrderIDBuy = label(this, "lblOrderIDBuy", QStringLiteral("Ордер ID покупки"), 8, 8, 150);
    edtOrderBuy = edit(this, "edtOrderBuy", 8, 28, 190);
    lblFastFind =
        link(this, "lblFastFind", QStringLiteral(">>>"), QStringLiteral("Найти ордер ID покупки"), 205, 28, 35);
    chkboxNoOrderID = new QCheckBox(QStringLiteral("без ордера ID покупки"), this);
    chkboxNoOrderID->setObjectName(QStringLiteral("chkboxNoOrderID"));
    chkboxNoOrderID->setGeometry(8, 54, 230, 20);

    int y = 82;
    const auto valueRow = [&](const QString& caption, QLabel*& value, const char* name) {
        label(this, nullptr, caption, 8, y, 100);
        value = label(this, name, settingskit::NoValue.toString(), 110, y, 130);
        y += 20;
    };
    valueRow(QStringLiteral("Валютная пара"), lblValPair, "lblValPair");
    valueRow(QStringLiteral("StopLoss"), lblStopLoss, "lblStopLoss");
    valueRow(QStringLiteral("TrailingStop"), lblTrailingStop, "lblTrailingStop");
    valueRow(QStringLiteral("Профит"), lblProfit, "lblProfit");

    GroupBoxBuy = new QGroupBox(QStringLiteral(" Первоначальная покупка "), this);
    GroupBoxBuy->setObjectName(QStringLiteral("GroupBoxBuy"));
    GroupBoxBuy->setGeometry(4, 168, 242, 120);
    label(GroupBoxBuy, nullptr, QStringLiteral("Количество"), 6, 20, 76);
    edtQuantity = edit(GroupBoxBuy, "edtQuantity", 84, 20, 104);
    STVal1 = label(GroupBoxBuy, "STVal1", QString(), 192, 20, 45);
    lblMaxQuantity = link(GroupBoxBuy, "lblMaxQuantity", QStringLiteral("макс. значение"), QString(), 84, 42, 154);
    label(GroupBoxBuy, nullptr, QStringLiteral("Цена"), 6, 64, 70);
    edtPrice = edit(GroupBoxBuy, "edtPrice", 84, 64, 104);
    STVal2 = label(GroupBoxBuy, "STVal2", QString(), 192, 64, 45);
    lblPriceOrderIDBuy = link(GroupBoxBuy, "lblPriceOrderIDBuy", QStringLiteral("цена из order ID"),
                              QStringLiteral("взять цену из ордер ID покупки ордера"), 84, 86, 154);
    label(GroupBoxBuy, nullptr, QStringLiteral("Сумма"), 6, 100, 70)->setFixedHeight(18);
    lblAmount = label(GroupBoxBuy, "lblAmount", QString(), 84, 100, 154);
    lblAmount->setFixedHeight(18);

    GroupBoxActivation = new QGroupBox(QStringLiteral(" Информация по ценам активации  "), this);
    GroupBoxActivation->setObjectName(QStringLiteral("GroupBoxActivation"));
    GroupBoxActivation->setGeometry(4, 292, 242, 84);
    label(GroupBoxActivation, nullptr, QStringLiteral("TrailingStop"), 6, 18, 95);
    lblFirtsTrailingStop = label(GroupBoxActivation, "lblFirtsTrailingStop", settingskit::NoValue.toString(), 110, 18, 130);
    label(GroupBoxActivation, nullptr, QStringLiteral("StopLoss"), 6, 38, 95);
    lblFirtsStopLoss = label(GroupBoxActivation, "lblFirtsStopLoss", settingskit::NoValue.toString(), 110, 38, 130);
    label(GroupBoxActivation, nullptr, QStringLiteral("Активация short "), 6, 58, 104);
    lblShortInfo = label(GroupBoxActivation, "lblShortInfo", settingskit::NoValue.toString(), 110, 58, 130);

    chkboxShort = new QCheckBox(QStringLiteral("ордер с short"), this);
    chkboxShort->setObjectName(QStringLiteral("chkboxShort"));
    chkboxShort->setToolTip(QStringLiteral("Включить возможность активировать short на ордере"));
    chkboxShort->setGeometry(8, 380, 120, 20);
    chkboxShort->setEnabled(false);
    btnSave = new QPushButton(QStringLiteral("Редактировать"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setGeometry(130, 378, 110, 26);

    DBGridManualStopLossAdd = new QTableView(this);
    DBGridManualStopLossAdd->setObjectName(QStringLiteral("DBGridManualStopLossAdd"));
    DBGridManualStopLossAdd->setGeometry(NarrowWidth + 4, 8, WideWidth - NarrowWidth - 12, FormHeight - 16);
    DBGridManualStopLossAdd->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridManualStopLossAdd->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_found = new QStandardItemModel(this);
    DBGridManualStopLossAdd->setModel(m_found);

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(chkboxNoOrderID, &QCheckBox::clicked, this, [this] { chkboxNoOrderIDClick(); });
    connect(chkboxShort, &QCheckBox::clicked, this, [this] { chkboxNoOrderIDClick(); });
    connect(edtQuantity, &QLineEdit::textChanged, this, [this] { edtQuantityChange(); });
    connect(edtPrice, &QLineEdit::textChanged, this, [this] { edtQuantityChange(); });
    connect(DBGridManualStopLossAdd, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { DBGridManualStopLossAddCellClick(index.row()); });
    for (QLabel* linkLabel : {lblFastFind, lblMaxQuantity, lblPriceOrderIDBuy})
        linkLabel->installEventFilter(this);
}

void TFormManualStopLossAdd::setOpenerFields(const gridcommands::StopLossAddFields& fields)
{
    Para = fields.pair;
    lblValPair->setText(fields.pair);
    STVal1->setText(fields.base);
    STVal2->setText(fields.quote);
    MAXQuantity = fields.maxQuantity;
    MAXQuantitytmp0 = fields.maxQuantityText;
    lblMaxQuantity->setText(fields.maxCaption);
    lblMaxQuantity->setToolTip(fields.maxHint);
    AmountSells = fields.amountSells;
    OrderIDSell = fields.orderIdSell;
}

void TFormManualStopLossAdd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormManualStopLossAdd::FormShow()
{
    const QString birza = ActiveBirzaName.get();
    PriceHint hint;
    {
        std::lock_guard lock(g_hintMutex);
        hint = g_priceHint;
    }
    if (hint)
        edtPrice->setToolTip(hint(lblValPair->text(), birza));
    const ms::PairTexts texts = ms::readPairTexts(Para, birza, STVal1->text());
    // The figures keep the pair's "null" for the activation sums; the labels show a missing one as the grids do.
    StopLoss = texts.stopLoss;
    lblStopLoss->setText(settingskit::shownValue(StopLoss));
    TrailingStop = texts.trailingStop;
    lblTrailingStop->setText(settingskit::shownValue(TrailingStop));
    Profit = texts.profit;
    lblProfit->setText(Profit + u'%');
    for (QLabel* result : {lblFirtsTrailingStop, lblFirtsStopLoss, lblShortInfo})
        result->setText(settingskit::NoValue.toString());
    chkboxShort->setChecked(false);
    chkboxShort->setEnabled(texts.shortEnabled);
    setFixedSize(narrowSize());
}

// The designed size, or more where the controls grew to the font; the search grid stands right of it.
QSize TFormManualStopLossAdd::narrowSize()
{
    constexpr int Margin = 8;
    QSize need(std::max(NarrowWidth, ui::titleBarWidth(*this)), FormHeight);
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != DBGridManualStopLossAdd && !w->isWindow())
            need = need.expandedTo(QSize(w->geometry().right() + 1 + Margin, w->geometry().bottom() + 1 + Margin));
    DBGridManualStopLossAdd->setGeometry(need.width() + 4, 8, WideWidth - NarrowWidth - 12, need.height() - 16);
    return need;
}

void TFormManualStopLossAdd::lblFastFindClick()
{
    const QSize narrow = narrowSize();
    if (width() != narrow.width()) {
        setFixedSize(narrow);
        return;
    }
    setFixedSize(narrow + QSize(WideWidth - NarrowWidth, 0));
    settingskit::HourglassCursor cursor;
    const ms::FoundOrders found = ms::ManualStopLossAddFindOrderBuy(Para, ActiveBirzaName.get());
    m_found->clear();
    m_found->setHorizontalHeaderLabels(found.columns);
    for (const QStringList& row : found.rows) {
        QList<QStandardItem*> items;
        for (const QString& value : row)
            items.append(new QStandardItem(value));
        m_found->appendRow(items);
    }
    // The titles are the table's column names ("VALUTNAYAPARA" was cut): each column at least as wide as its title.
    ui::fitColumnTitles(*DBGridManualStopLossAdd);
    OrderBuyCount = static_cast<int>(found.rows.size());
}

void TFormManualStopLossAdd::DBGridManualStopLossAddCellClick(int row)
{
    if (OrderBuyCount == 0 || row < 0 || row >= m_found->rowCount())
        return;
    for (int column = 0; column < m_found->columnCount(); ++column) {
        if (m_found->horizontalHeaderItem(column)->text() == u"ORDERID") {
            edtOrderBuy->setText(m_found->item(row, column)->text());
            return;
        }
    }
}

void TFormManualStopLossAdd::lblPriceOrderIDBuyClick()
{
    const QString id = edtOrderBuy->text();
    if (id.isEmpty())
        return;
    QString price = QStringLiteral("0");
    GetPriceBuyManualStopLossAddForm(id, Para, ActiveBirzaName.get(), price);
    if (price != u"0")
        edtPrice->setText(price);
    else
        uiBridge().messageBox(QStringLiteral("У ордера ") + id + QStringLiteral(" не найдена цена покупки"),
                              QStringLiteral("Ошибка"), UiBridge::Icon::Error);
}

void TFormManualStopLossAdd::lblMaxQuantityClick()
{
    edtQuantity->setText(MAXQuantitytmp0);
}

void TFormManualStopLossAdd::edtQuantityChange()
{
    const QString amount = ms::ManualStopLossAddAmount(edtQuantity->text(), edtPrice->text());
    if (amount.isEmpty()) {
        lblAmount->clear();
    } else {
        lblAmount->setText(amount + u' ' + STVal2->text());
        SummaAmount = amount;
    }
    ManualStopLossAddActivationInfo();
}

void TFormManualStopLossAdd::chkboxNoOrderIDClick()
{
    const bool without = chkboxNoOrderID->isChecked();
    lblOrderIDBuy->setEnabled(!without);
    edtOrderBuy->setEnabled(!without);
    if (without)
        edtOrderBuy->clear();
    lblPriceOrderIDBuy->setEnabled(!without);
    lblFastFind->setEnabled(!without);
    ManualStopLossAddActivationInfo();
}

void TFormManualStopLossAdd::ManualStopLossAddActivationInfo()
{
    const ms::Activation activation = ms::ManualStopLossAddActivationInfo({.quantity = edtQuantity->text(),
                                                                           .price = edtPrice->text(),
                                                                           .stopLoss = StopLoss,
                                                                           .trailingStop = TrailingStop,
                                                                           .profit = Profit,
                                                                           .fee = KomissiyaBirza.load(),
                                                                           .shortTicked = chkboxShort->isChecked(),
                                                                           .pair = Para,
                                                                           .birza = ActiveBirzaName.get(),
                                                                           .base = STVal1->text()});
    lblFirtsTrailingStop->setText(settingskit::shownValue(activation.trailingStop));
    lblFirtsStopLoss->setText(settingskit::shownValue(activation.stopLoss));
    if (activation.shortInfo)
        lblShortInfo->setText(settingskit::shownValue(*activation.shortInfo));
}

void TFormManualStopLossAdd::btnSaveClick()
{
    // The maximum is kept as the rounded figure the check compares with.
    MAXQuantity = numbers::parse(numbers::format(MAXQuantity, u"0.00000000"));
    ms::SaveResult result;
    {
        settingskit::HourglassCursor cursor;
        result = ms::save({.pair = Para,
                           .base = STVal1->text(),
                           .orderIdSell = OrderIDSell,
                           .amountSells = AmountSells,
                           .maxQuantity = MAXQuantity,
                           .stopLossShown = lblStopLoss->text(),
                           .trailingStopShown = lblTrailingStop->text(),
                           .shortTicked = chkboxShort->isChecked(),
                           .noOrderId = chkboxNoOrderID->isChecked(),
                           .orderIdBuy = edtOrderBuy->text(),
                           .quantity = edtQuantity->text(),
                           .price = edtPrice->text(),
                           .summaAmount = SummaAmount,
                           .birza = ActiveBirzaName.get()},
                          m_refresh);
    }
    if (!result.price.isEmpty())
        Price = result.price;
    if (!result.orderIdBuy.isEmpty())
        OrderIDBuy = result.orderIdBuy;
    if (result.end == ms::SaveEnd::Saved)
        accept();
}

void TFormManualStopLossAdd::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFormManualStopLossAdd::FormClose()
{
    edtOrderBuy->clear();
    edtQuantity->clear();
    edtPrice->clear();
    chkboxNoOrderID->setChecked(false);
    chkboxNoOrderIDClick();
    chkboxShort->setChecked(false);
    chkboxShort->setEnabled(false);
}

bool TFormManualStopLossAdd::eventFilter(QObject* watched, QEvent* event)
{
    auto* linkLabel = qobject_cast<QLabel*>(watched);
    if (!linkLabel)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        QFont font = linkLabel->font();
        font.setUnderline(event->type() == QEvent::Enter && linkLabel != lblFastFind);
        linkLabel->setFont(font);
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (!linkLabel->isEnabled())
            return false;
        if (linkLabel == lblFastFind)
            lblFastFindClick();
        else if (linkLabel == lblMaxQuantity)
            lblMaxQuantityClick();
        else if (linkLabel == lblPriceOrderIDBuy)
            lblPriceOrderIDBuyClick();
        return true;
    default:
        return false;
    }
}
