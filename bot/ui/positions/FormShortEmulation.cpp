/*
 * Runs a calculator dialog for a long and short position: each change of an input recomputes the
 * results, and the inputs can be written back to the pair editor. The dialog only moves texts
 * between its widgets, the editor and the shortcalc functions, which do the arithmetic. Each
 * showing resets the boxes, takes the editor's pair and settings, and then recalculates. The path
 * from there is widget signal, inputs(), shortcalc, result labels and button states. StartValPair
 * keeps the pair the dialog was opened with, while the combo box may move on to another.
 */
#include "ui/positions/FormShortEmulation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "services/Globals.h"
#include "settings/pairs/SeveralPairTexts.h"
#include "ui/positions/FormShortRachetEmulation.h"
#include "ui/positions/ManualEditWidgets.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/NoValue.h"
#include "ui/settings/pairs/FormSeveralPair.h"

using namespace manualeditwidgets;

namespace {

// Starts with the same no-value text that ShortEmulationClear puts back, so a label looks alike
// before the first calculation and after a reset.
QLabel* resultLabel(QWidget* parent, const char* name, int y)
{
    QLabel* l = label(parent, name, settingskit::shownValue(shortcalc::Null.toString()), 190, y, 250);
    l->setStyleSheet(QStringLiteral("font-weight: bold"));
    return l;
}

} // namespace

// Builds the widgets at fixed coordinates, connects them and ends with a reset. The parent given
// to each widget owns it, so there is nothing to delete by hand.
TFormShortEmulation::TFormShortEmulation(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormShortEmulation"));
    setWindowTitle(QStringLiteral("Эмулятор short"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(560, 390);

    label(this, nullptr, QStringLiteral("Валютная пара"), 8, 12, 170);
    comboxValParaEmulation = combo(this, "comboxValParaEmulation", 190, 10, 150);
    comboxValParaEmulation->setEnabled(true);
    comboxValParaEmulation->setToolTip(QStringLiteral("указание валютной пары по которой будут проводится торги"));

    label(this, nullptr, QStringLiteral("Депо long"), 8, 42, 170);
    edtDepoLong = edit(this, "edtDepoLong", 190, 40, 150);
    STValPair2DepoLong = label(this, "STValPair2DepoLong", QString(), 346, 42, 100);
    label(this, nullptr, QStringLiteral("Цена покупки long"), 8, 70, 170);
    edtPriceLong = edit(this, "edtPriceLong", 190, 68, 150);
    STValPairPriceLong = label(this, "STValPairPriceLong", QString(), 346, 70, 100);
    label(this, nullptr, QStringLiteral("Депо short"), 8, 98, 170);
    edtDepoShort = edit(this, "edtDepoShort", 190, 96, 150);
    STValPair2DepoShort = label(this, "STValPair2DepoShort", QString(), 346, 98, 100);
    label(this, nullptr, QStringLiteral("Коэффициент"), 8, 126, 170);
    edtKoefficient = edit(this, "edtKoefficient", 190, 124, 150);
    label(this, nullptr, QStringLiteral("% падения курса"), 8, 154, 170);
    edtProcentDown = edit(this, "edtProcentDown", 190, 152, 150);
    label(this, nullptr, QStringLiteral("Профит %"), 8, 182, 170);
    edtProfit = edit(this, "edtProfit", 190, 180, 150);
    label(this, nullptr, QStringLiteral("Кол-во ордеров"), 8, 210, 170);
    SPShortOrdersCountEmul = new QSpinBox(this);
    SPShortOrdersCountEmul->setObjectName(QStringLiteral("SPShortOrdersCountEmul"));
    SPShortOrdersCountEmul->setGeometry(190, 208, 80, 22);
    // QSpinBox clamps whatever setValue passes to this range: 0 from the editor would become 1,
    // and 2000 would become 1001.
    SPShortOrdersCountEmul->setRange(1, 1001);
    SPShortOrdersCountEmul->setValue(5);

    lblEnableProcentAllDownShort = new QLabel(QStringLiteral("Общий % падения"), this);
    lblEnableProcentAllDownShort->setObjectName(QStringLiteral("lblEnableProcentAllDownShort"));
    lblEnableProcentAllDownShort->setGeometry(346, 200, 200, 36);
    lblEnableProcentAllDownShort->setWordWrap(true);

    label(this, nullptr, QStringLiteral("Депо будет использоваться"), 8, 250, 180);
    lblAllDepo = resultLabel(this, "lblAllDepo", 250);
    label(this, nullptr, QStringLiteral("Объем продажи"), 8, 274, 180);
    lblAllCountValPair2 = resultLabel(this, "lblAllCountValPair2", 274);
    label(this, nullptr, QStringLiteral("Профит (примерный)"), 8, 298, 180);
    lblProfit = resultLabel(this, "lblProfit", 298);

    btnInfoShort = new QPushButton(QStringLiteral("Инфо по распределению"), this);
    btnInfoShort->setObjectName(QStringLiteral("btnInfoShort"));
    btnInfoShort->setGeometry(8, 330, 180, 50);
    btnApplySettingsShort = new QPushButton(shortcalc::ApplyCaption.toString(), this);
    btnApplySettingsShort->setObjectName(QStringLiteral("btnApplySettingsShort"));
    btnApplySettingsShort->setGeometry(196, 330, 356, 50);

    // textChanged fires for setText and clear as well as for typing, so code that fills these
    // boxes also triggers the recalculation, once per box whose text really changes.
    for (QLineEdit* e : {edtDepoLong, edtPriceLong, edtDepoShort, edtKoefficient, edtProcentDown, edtProfit}) {
        settingskit::installKeyFilter(e, settingskit::KeyFamily::Decimal);
        connect(e, &QLineEdit::textChanged, this, [this] { ShortEmulationRecalc(); });
    }
    connect(SPShortOrdersCountEmul, &QSpinBox::valueChanged, this, [this] { ShortEmulationRecalc(); });
    // activated comes only from the user's choice, not from setCurrentIndex. That lets FormShow
    // rebuild the list without running this handler, but it must then call viewDepoValPair itself.
    connect(comboxValParaEmulation, &QComboBox::activated, this, [this] { comboxValParaEmulationChange(); });
    connect(btnInfoShort, &QPushButton::clicked, this, [this] { btnInfoShortClick(); });
    connect(btnApplySettingsShort, &QPushButton::clicked, this, [this] { btnApplySettingsShortClick(); });
    // Must stay last, since it touches the edits, the result labels and both buttons, which have
    // to exist by then.
    ShortEmulationClear(true);
}

void TFormShortEmulation::showEvent(QShowEvent* event)
{
    // The open-order parse leaves its stop-loss step alone while the calculator shows.
    FormShortEmulationVisible.store(true);
    QDialog::showEvent(event);
    FormShow();
}

// Closing, Esc and a plain hide all end here, so the flag raised in showEvent is lowered whichever
// way the dialog goes away.
void TFormShortEmulation::hideEvent(QHideEvent* event)
{
    FormShortEmulationVisible.store(false);
    QDialog::hideEvent(event);
}

// Takes the texts exactly as they stand, so an empty or half-typed number reaches shortcalc
// unparsed. With no pair selected, the pair is an empty string.
shortcalc::Inputs TFormShortEmulation::inputs() const
{
    return {.depoLong = edtDepoLong->text(),
            .priceLong = edtPriceLong->text(),
            .depoShort = edtDepoShort->text(),
            .koefficient = edtKoefficient->text(),
            .procentDown = edtProcentDown->text(),
            .profit = edtProfit->text(),
            .countOrders = SPShortOrdersCountEmul->value(),
            .pair = comboxValParaEmulation->currentText()};
}

// Shows the quote currency and buy price of the pair on the active exchange. The labels are set
// before the price because a changed price recalculates at once, and that calculation reads
// STValPair2DepoLong.
void TFormShortEmulation::viewDepoValPair(const QString& pair)
{
    const severalpair::DepoView view = severalpair::ViewDepoValPair(pair, ActiveBirzaName.get());
    for (QLabel* l : {STValPair2DepoLong, STValPairPriceLong, STValPair2DepoShort})
        l->setText(view.quote);
    edtPriceLong->setToolTip(view.emulationBuyHint());
    edtPriceLong->setText(view.buy);
}

// Prepares the dialog for a new showing; whatever was typed during the previous one is dropped.
// Without an editor the boxes stay empty, the order count is 5 and both buttons remain disabled
// until an input changes.
void TFormShortEmulation::FormShow()
{
    ShortEmulationClear(true);
    comboxValParaEmulation->clear();
    QStringList pairs = ArrayValutnayaPara.get();
    pairs.sort();
    comboxValParaEmulation->addItems(pairs);
    // Adding items to an empty combo box selects the first one, so the selection is removed again;
    // otherwise a pair nobody chose would enter the calculation.
    comboxValParaEmulation->setCurrentIndex(-1);

    const QString editorPair = m_editor ? m_editor->comboxValPara->currentText() : QString();
    if (!editorPair.isEmpty()) {
        // findText returns -1 for a pair missing from the list, which leaves the box without a
        // selection, while StartValPair still takes the editor's pair.
        comboxValParaEmulation->setCurrentIndex(comboxValParaEmulation->findText(editorPair));
        viewDepoValPair(editorPair);
        StartValPair = editorPair;
    } else {
        StartValPair.clear();
    }
    btnApplySettingsShort->setText(shortcalc::applyCaption(StartValPair));
    if (!m_editor)
        return;

    const TFormSeveralPair& e = *m_editor;
    const shortcalc::Inputs in = shortcalc::openingInputs({
        .depoProcent = e.edtDepoProcent->text(),
        .depo = e.edtDepo->text(),
        .longProcentCaption = e.lblLongProcentValue->text(),
        .shortDepo = e.edtShortDepo->text(),
        .koefficient = e.edtShortKoefficient->text(),
        .koefficientAuto = e.chkboxShortKoefficientAuto->isChecked(),
        .procentDown = e.edtShortProcentDownKurs->text(),
        .procentDownAuto = e.chkboxShortProcentDownKursAuto->isChecked(),
        .profit = e.edtShortProfit->text(),
        .profitAuto = e.chkboxShortProfitAuto->isChecked(),
        .countOrders = e.SPShortOrdersCount->value(),
    });
    // Each box filled runs the recalculation, as the user's typing does.
    for (const auto& [edit, text] : {std::pair{edtDepoLong, in.depoLong}, std::pair{edtDepoShort, in.depoShort},
                                     std::pair{edtKoefficient, in.koefficient},
                                     std::pair{edtProcentDown, in.procentDown}, std::pair{edtProfit, in.profit}}) {
        // An empty text leaves the box as the reset left it. The long price is not in this list,
        // as viewDepoValPair has already set it.
        if (!text.isEmpty())
            edit->setText(text);
    }
    SPShortOrdersCountEmul->setValue(in.countOrders);
    // Needed even after the fills above: setting an unchanged value emits no signal, for example a
    // count of 5 after the reset to 5. It also makes the results reflect the new StartValPair,
    // which was assigned after the price was set.
    ShortEmulationRecalc();
    m_editor->FormSeveralPairRefreshGrid();
}

// With false only the results and buttons are reset and the inputs stay. The inputs go first,
// because clearing a filled box recalculates and could write results or enable buttons; the lines
// after it then wipe that.
void TFormShortEmulation::ShortEmulationClear(bool clearInputs)
{
    if (clearInputs) {
        for (QLineEdit* e : {edtDepoLong, edtPriceLong, edtDepoShort, edtKoefficient, edtProcentDown, edtProfit})
            e->clear();
        SPShortOrdersCountEmul->setValue(5);
    }
    for (QLabel* l : {lblAllDepo, lblAllCountValPair2, lblProfit})
        l->setText(settingskit::shownValue(shortcalc::Null.toString()));
    btnInfoShort->setEnabled(false);
    btnApplySettingsShort->setEnabled(false);
}

// Writes only to labels and buttons, never to an input, so it cannot trigger itself through
// textChanged.
void TFormShortEmulation::ShortEmulationRecalc()
{
    const shortcalc::Results r =
        shortcalc::ShortEmulationRecalc(inputs(), StartValPair, STValPair2DepoLong->text(), ActiveBirzaName.get());
    lblEnableProcentAllDownShort->setText(r.allDownLabel);
    lblAllDepo->setText(settingskit::shownValue(r.allDepo));
    lblAllCountValPair2->setText(settingskit::shownValue(r.allCount));
    lblProfit->setText(settingskit::shownValue(r.profit));
    btnInfoShort->setEnabled(r.infoEnabled);
    btnApplySettingsShort->setEnabled(r.applyEnabled);
    // applyCaption is optional: when it holds no value, the button keeps its present caption.
    if (r.applyCaption)
        btnApplySettingsShort->setText(*r.applyCaption);
}

void TFormShortEmulation::comboxValParaEmulationChange()
{
    viewDepoValPair(comboxValParaEmulation->currentText());
    // If the new pair has the same buy text as the old one, the price box emits no change, so the
    // recalculation is requested here too. StartValPair stays at the opening pair.
    ShortEmulationRecalc();
    if (m_editor)
        m_editor->FormSeveralPairRefreshGrid();
}

// Hands the current inputs to the table as they are at the click. They are set before exec, which
// blocks until the table closes.
void TFormShortEmulation::btnInfoShortClick()
{
    if (!m_table)
        return;
    m_table->ValPair = comboxValParaEmulation->currentText();
    m_table->PriceOrderLong = edtPriceLong->text();
    m_table->CountOrders = SPShortOrdersCountEmul->value();
    m_table->DepoLong = edtDepoLong->text();
    m_table->exec();
}

void TFormShortEmulation::btnApplySettingsShortClick()
{
    if (!m_editor)
        return;
    TFormSeveralPair& e = *m_editor;
    // All values are gathered before the first write to the editor, so the writes below work from
    // one consistent set.
    const shortcalc::Apply a = shortcalc::applyToEditor(inputs());
    e.edtShortDepo->setText(a.shortDepo);
    // Each box changed runs the editor's own handler, as a click does; the edits are set after it.
    e.chkboxShortKoefficientAuto->setChecked(false);
    // setChecked signals only a change of state. If the box was already unticked, no handler runs,
    // so the label and edit are enabled here explicitly.
    e.lblShortKoefficient->setEnabled(true);
    e.edtShortKoefficient->setEnabled(true);
    e.edtShortKoefficient->setText(a.koefficient);
    // Sets one setting to automatic or manual. For automatic, the edit is emptied and locked
    // before the box is ticked; for manual, the box is unticked first and the text is written
    // last.
    const auto automatic = [](QCheckBox* box, QLabel* label, QLineEdit* edit, bool ticked, const QString& text) {
        if (ticked) {
            label->setEnabled(false);
            edit->clear();
            edit->setEnabled(false);
            box->setChecked(true);
            return;
        }
        box->setChecked(false);
        label->setEnabled(true);
        edit->setEnabled(true);
        edit->setText(text);
    };
    automatic(e.chkboxShortProcentDownKursAuto, e.lblShortProcentDownKurs, e.edtShortProcentDownKurs, a.procentDownAuto,
              a.procentDown);
    automatic(e.chkboxShortProfitAuto, e.lblShortProfit, e.edtShortProfit, a.profitAuto, a.profit);
    e.SPShortOrdersCount->setValue(a.countOrders);
}
