/*
 * Recalculates example sell, TrailingStop and StopLoss prices while the user types. Each edit's
 * textChanged leads to UpdateEmulationTrailingAndStopLoss, which copies the controls into the
 * members, blanks the results while a needed value is missing and otherwise hands over to
 * EmulationTrailingStopAndStopLoss. An empty next buy price selects the first trigger, a filled
 * one the next. Some labels are input as well as display: the currency is read back from
 * STVal2Price and the first StopLoss from lblFirtsStopLoss, so both have to be filled before the
 * steps that read them.
 */
#include "ui/settings/FormEmulationTrailingAndStopLoss.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "services/Globals.h"
#include "settings/TrailingStopEmulation.h"
#include "settings/pairs/SeveralPairTexts.h"
#include "ui/WindowPlacement.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/NoValue.h"
#include "ui/settings/pairs/FormSeveralPair.h"

namespace {

// The parent owns the label, and `geometry` is relative to that parent, not to the window.
// Captions that nobody looks up go without an object name.
QLabel* label(QWidget* parent, const QString& text, QRect geometry, const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, QRect geometry, const QString& hint = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(geometry);
    e->setToolTip(hint);
    settingskit::installKeyFilter(e, settingskit::KeyFamily::Decimal);
    return e;
}

// Stands in the result labels while there is no result. It goes through the same shownValue as the
// results, so both follow one display rule.
const QString NullText = settingskit::shownValue(trailingemulation::Null.toString());

} // namespace

TFormEmulationTrailingAndStopLoss::TFormEmulationTrailingAndStopLoss(TFormSeveralPair& pairWindow, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_pairWindow(pairWindow)
{
    // A dialog, not a plain window: only a dialog is kept by the window manager over the window it is given to (the
    // pair window), also while that one's other windows come and go.
    setObjectName(QStringLiteral("TFormEmulationTrailingAndStopLoss"));
    setWindowTitle(QStringLiteral("Расчет цен TrailingStop и StopLoss"));
    // A plain QWidget does not close on Escape by itself as a QDialog does.
    ui::closeOnEscape(*this);
    setFixedSize(470, 330);

    GBSettings = new QGroupBox(QStringLiteral(" Настройка "), this);
    GBSettings->setObjectName(QStringLiteral("GBSettings"));
    GBSettings->setGeometry(6, 4, 458, 170);
    comboxValParaEmulation = new QComboBox(GBSettings);
    comboxValParaEmulation->setObjectName(QStringLiteral("comboxValParaEmulation"));
    comboxValParaEmulation->setGeometry(10, 20, 160, 22);
    comboxValParaEmulation->setMaxVisibleItems(20);
    comboxValParaEmulation->setToolTip(QStringLiteral("указание валютной пары по которой будут проводится торги"));

    label(GBSettings, QStringLiteral("Профит (после продажи)"), {10, 50, 170, 20});
    edtRaznicaCeniEmulation = edit(GBSettings, "edtRaznicaCeniEmulation", {185, 50, 70, 20});
    label(GBSettings, QStringLiteral("%"), {259, 50, 16, 20});
    label(GBSettings, QStringLiteral("Цена покупки "), {10, 76, 150, 20});
    edtPriceBuy =
        edit(GBSettings, "edtPriceBuy", {185, 76, 110, 20}, QStringLiteral("Цена при которой бот купит ордер"));
    STVal2Price = label(GBSettings, QString(), {299, 76, 60, 20}, "STVal2Price");

    auto* stopLoss = new QGroupBox(QStringLiteral(" StopLoss "), GBSettings);
    stopLoss->setGeometry(10, 100, 240, 62);
    edtProcentStopLossEmulation =
        edit(stopLoss, "edtProcentStopLossEmulation", {8, 18, 50, 20}, QStringLiteral("Допустимый % падения цены"));
    label(stopLoss, QStringLiteral("%"), {60, 18, 14, 20});
    label(stopLoss, QStringLiteral("ИЛИ"), {78, 18, 26, 20});
    edtFiksStopLossEmulation = edit(stopLoss, "edtFiksStopLossEmulation", {106, 18, 80, 20},
                                    QStringLiteral("Предельная граница падения цены"));
    STVal2StopLoss = label(stopLoss, QString(), {188, 18, 50, 20}, "STVal2StopLoss");

    auto* trailing = new QGroupBox(QStringLiteral(" TrailingStop "), GBSettings);
    trailing->setGeometry(256, 100, 194, 62);
    label(trailing, QStringLiteral("порог включения"), {8, 18, 180, 20});
    edtPorogTrailingStopEmulation = edit(trailing, "edtPorogTrailingStopEmulation", {8, 38, 60, 20});
    label(trailing, QStringLiteral("%"), {72, 38, 14, 20});

    GBCalculation = new QGroupBox(QStringLiteral(" Расчет "), this);
    GBCalculation->setObjectName(QStringLiteral("GBCalculation"));
    GBCalculation->setGeometry(6, 178, 458, 146);
    label(GBCalculation, QStringLiteral("Первое срабатывание"), {10, 16, 190, 18});
    label(GBCalculation, QStringLiteral("Цена продажи"), {10, 36, 95, 18});
    lblFirtsPriceSell = label(GBCalculation, NullText, {108, 36, 120, 18}, "lblFirtsPriceSell");
    label(GBCalculation, QStringLiteral("TrailingStop"), {10, 56, 95, 18});
    lblFirtsTrailingStop = label(GBCalculation, NullText, {108, 56, 120, 18}, "lblFirtsTrailingStop");
    label(GBCalculation, QStringLiteral("StopLoss"), {10, 76, 95, 18});
    lblFirtsStopLoss = label(GBCalculation, NullText, {108, 76, 120, 18}, "lblFirtsStopLoss");

    label(GBCalculation, QStringLiteral("Последующие срабатывания"), {240, 16, 210, 18});
    label(GBCalculation, QStringLiteral("Новая цена покупки"), {240, 36, 210, 18});
    edtPriceBuyNext =
        edit(GBCalculation, "edtPriceBuyNext", {240, 56, 110, 20}, QStringLiteral("Последующая цена покупки по бирже"));
    STVal2PriceNext = label(GBCalculation, QString(), {354, 56, 90, 20}, "STVal2PriceNext");
    label(GBCalculation, QStringLiteral("TrailingStop"), {240, 84, 80, 18});
    lblNextTrailingStop = label(GBCalculation, NullText, {320, 84, 130, 18}, "lblNextTrailingStop");
    label(GBCalculation, QStringLiteral("StopLoss"), {240, 104, 80, 18});
    lblNextStopLoss = label(GBCalculation, NullText, {320, 104, 130, 18}, "lblNextStopLoss");

    // textChanged also fires for setText and clear, so the copying in FormShow and the clearing in
    // FormClose and eventFilter recalculate as well. The connections come after all controls
    // exist, because the handler reads them all.
    for (QLineEdit* e : {edtRaznicaCeniEmulation, edtPriceBuy, edtProcentStopLossEmulation, edtFiksStopLossEmulation,
                         edtPorogTrailingStopEmulation, edtPriceBuyNext})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateEmulationTrailingAndStopLoss(); });
    // The filter lets this window see the mouse press before the edit does. It reacts to the mouse
    // alone: moving in with Tab empties nothing, so both edits can hold text, and then the fixed
    // price wins in the calculation.
    edtProcentStopLossEmulation->installEventFilter(this);
    edtFiksStopLossEmulation->installEventFilter(this);
    // activated reports the user's choice and not setCurrentIndex, which is why FormShow calls
    // viewDepo itself.
    connect(comboxValParaEmulation, &QComboBox::activated, this, [this] { comboxValParaEmulationChange(); });
}

void TFormEmulationTrailingAndStopLoss::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFormEmulationTrailingAndStopLoss::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

bool TFormEmulationTrailingAndStopLoss::eventFilter(QObject* watched, QEvent* event)
{
    // The StopLoss is a percent or a fixed price, never both: a click into one empties the other.
    if (event->type() == QEvent::MouseButtonPress) {
        // Clearing recalculates at once. With "95" as the fixed price, a click into the percent
        // edit leaves both edits empty; StopLoss stays "95" and the results still rest on it until
        // a percent is typed.
        if (watched == edtProcentStopLossEmulation)
            edtFiksStopLossEmulation->clear();
        else if (watched == edtFiksStopLossEmulation)
            edtProcentStopLossEmulation->clear();
    }
    // The press is passed on, so the edit still takes the focus and the cursor.
    return QWidget::eventFilter(watched, event);
}

// Puts the pair's quote text beside the three price edits. The calculation takes its currency from
// STVal2Price, so this has to run before it whenever the pair changes.
void TFormEmulationTrailingAndStopLoss::viewDepo(const QString& pair)
{
    const severalpair::DepoView view = severalpair::ViewDepoValPair(pair, ActiveBirzaName.get());
    for (QLabel* l : {STVal2Price, STVal2PriceNext, STVal2StopLoss})
        l->setText(view.quote);
    edtPriceBuy->setToolTip(view.emulationBuyHint());
}

void TFormEmulationTrailingAndStopLoss::FormShow()
{
    // Sorting works on a local copy and leaves the order of the shared list alone.
    QStringList pairs = ArrayValutnayaPara.get();
    std::sort(pairs.begin(), pairs.end());
    comboxValParaEmulation->clear();
    comboxValParaEmulation->addItems(pairs);
    const QString pair = m_pairWindow.comboxValPara->currentText();
    if (!pair.isEmpty()) {
        // A pair missing from the list gives index -1, hence an empty current text, and the
        // calculation then blanks the results.
        comboxValParaEmulation->setCurrentIndex(comboxValParaEmulation->findText(pair));
        viewDepo(pair);
    }
    const std::pair<QLineEdit*, QLineEdit*> taken[] = {
        {m_pairWindow.edtRaznicaCeni, edtRaznicaCeniEmulation},
        {m_pairWindow.edtProcentStopLoss, edtProcentStopLossEmulation},
        {m_pairWindow.edtFiksStopLoss, edtFiksStopLossEmulation},
        {m_pairWindow.edtPorogTrailingStop, edtPorogTrailingStopEmulation},
    };
    // An empty source is skipped, so the edit here keeps what it had from the previous showing;
    // FormClose does not clear these four. Each changed text already triggers a calculation on the
    // way, with the later edits not yet copied.
    for (const auto& [from, to] : taken) {
        if (!from->text().isEmpty())
            to->setText(from->text());
    }
    // Needed even after the copying: setText with an unchanged text sends no signal, so without
    // this call a reopened window could show no fresh calculation.
    UpdateEmulationTrailingAndStopLoss();
}

void TFormEmulationTrailingAndStopLoss::FormClose()
{
    for (QLabel* l : {lblFirtsPriceSell, lblFirtsTrailingStop, lblFirtsStopLoss, lblNextTrailingStop, lblNextStopLoss})
        l->setText(NullText);
    // The buy price goes first. Its signal finds BuyPrice empty, which blanks the results and
    // empties the next price too. Clearing the next price first would run one more first-trigger
    // calculation on values about to vanish.
    edtPriceBuy->clear();
    edtPriceBuyNext->clear();
}

void TFormEmulationTrailingAndStopLoss::comboxValParaEmulationChange()
{
    // The new currency has to be in the labels before the calculation reads it.
    viewDepo(comboxValParaEmulation->currentText());
    UpdateEmulationTrailingAndStopLoss();
    m_pairWindow.FormSeveralPairRefreshGrid();
}

void TFormEmulationTrailingAndStopLoss::UpdateEmulationTrailingAndStopLoss()
{
    ValPair = comboxValParaEmulation->currentText();
    Profit = edtRaznicaCeniEmulation->text();
    BuyPrice = edtPriceBuy->text();
    TrailingStop = edtPorogTrailingStopEmulation->text();
    BuyPriceNext = edtPriceBuyNext->text();
    // The percent sign is what tells the two kinds apart in the single StopLoss text: "5" in the
    // percent edit becomes "5%", while a fixed "95" stays bare. The fixed price is assigned second
    // and therefore wins when both edits are filled.
    if (!edtProcentStopLossEmulation->text().isEmpty())
        StopLoss = edtProcentStopLossEmulation->text() + u'%';
    if (!edtFiksStopLossEmulation->text().isEmpty())
        StopLoss = edtFiksStopLossEmulation->text();
    // BuyPriceNext is left out of this test because its being empty is a valid state: it selects
    // the first trigger below.
    if (ValPair.isEmpty() || Profit.isEmpty() || BuyPrice.isEmpty() || TrailingStop.isEmpty() || StopLoss.isEmpty()) {
        for (QLabel* l :
             {lblFirtsPriceSell, lblFirtsTrailingStop, lblFirtsStopLoss, lblNextTrailingStop, lblNextStopLoss})
            l->setText(NullText);
        // If the edit held text, this re-enters the method through textChanged. The nested pass
        // finds it already empty, a further clear sends no signal, and the recursion ends there.
        edtPriceBuyNext->clear();
        return;
    }
    EmulationTrailingStopAndStopLoss(ValPair, ActiveBirzaName.get(), BuyPrice, TrailingStop, StopLoss, Profit,
                                     BuyPriceNext, BuyPriceNext.isEmpty());
}

void TFormEmulationTrailingAndStopLoss::EmulationTrailingStopAndStopLoss(const QString&, const QString&,
                                                                         const QString& buyPrice,
                                                                         const QString& trailingStop,
                                                                         const QString& stopLoss, const QString& profit,
                                                                         const QString& buyPriceNext, bool first)
{
    const QString currency = STVal2Price->text();
    if (first) {
        // The two "next" labels are not touched here and keep their last values.
        if (const auto result = trailingemulation::firstTrigger(buyPrice, profit, trailingStop, stopLoss,
                                                                KomissiyaBirza.load(), currency)) {
            lblFirtsPriceSell->setText(settingskit::shownValue(result->sell));
            lblFirtsTrailingStop->setText(settingskit::shownValue(result->trailingStop));
            lblFirtsStopLoss->setText(settingskit::shownValue(result->stopLoss));
        }
        return;
    }
    // Starts from the StopLoss text the first trigger displayed, so that trigger has to have run
    // before. A change to how the label is formatted also changes what is passed on here.
    if (const auto result =
            trailingemulation::nextTrigger(lblFirtsStopLoss->text(), trailingStop, buyPriceNext, currency)) {
        lblNextTrailingStop->setText(settingskit::shownValue(result->trailingStop));
        lblNextStopLoss->setText(settingskit::shownValue(result->stopLoss));
    }
}
