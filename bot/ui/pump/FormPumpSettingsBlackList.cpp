/*
 * Edits the list of pairs the pump strategy ignores on the active exchange. A pair moves between
 * two places: SLAllValPair, the sorted offer behind the combo box, and the checkable list, which
 * is what closing the window saves. LoadPumpBlackListView fills the checkable list from storage,
 * while FormShow rebuilds only the offer, so the load has to come before the window is shown. The
 * handlers change just these two places until FormClose hands the checkable list to the pump
 * rules. The server is reached separately, by the add button when its box is ticked and by the
 * server button.
 */
#include "ui/pump/FormPumpSettingsBlackList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>

#include "database/accessors/PumpTableAccessors.h"
#include "exchanges/ActivationRecord.h"
#include "pump/PumpBlackList.h"
#include "services/Globals.h"
#include "services/views/UiBridge.h"
#include "ui/main/PairSearch.h"
#include "ui/pump/PairListControls.h"
#include "ui/settings/HourglassCursor.h"

namespace {

using pumpui::named;

const QString CountCaption = QStringLiteral("Игнор лист");

} // namespace

TFormPumpSettingsBlackList::TFormPumpSettingsBlackList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormPumpSettingsBlackList"));
    setWindowTitle(QStringLiteral("Игнор лист валютных пар"));
    resize(460, 420);
    comboxValPara = named(new QComboBox, "comboxValPara");
    edtFindValPair = named(new QLineEdit, "edtFindValPair");
    edtFindValPair->setMaxLength(5);
    btnAddValPairManual = named(new QPushButton(QStringLiteral("Добавить")), "btnAddValPairManual");
    chkboxAddServer = named(new QCheckBox(QStringLiteral("добавить на сервер")), "chkboxAddServer");
    // The "c" of the caption is a Latin letter.
    btnAddValPairServer = named(new QPushButton(QStringLiteral("Добавить c сервера")), "btnAddValPairServer");
    chklistboxViewValPairManual = pumpui::columnList("chklistboxViewValPairManual");
    lblValPairViewDelManual = named(new QLabel(pumpui::DelCaption.toString()), "lblValPairViewDelManual");
    lblValPairViewDelAllManual = named(new QLabel(pumpui::DelAllCaption.toString()), "lblValPairViewDelAllManual");
    // Both labels start disabled because the list is empty here; updateLabels sets their state
    // from the entry count afterwards.
    lblValPairViewDelManual->setEnabled(false);
    lblValPairViewDelAllManual->setEnabled(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(edtFindValPair, 0, 0);
    grid->addWidget(comboxValPara, 0, 1);
    grid->addWidget(btnAddValPairManual, 0, 2);
    grid->addWidget(chkboxAddServer, 1, 1);
    grid->addWidget(btnAddValPairServer, 1, 2);
    grid->addWidget(chklistboxViewValPairManual, 2, 0, 1, 3);
    grid->addWidget(lblValPairViewDelManual, 3, 0);
    grid->addWidget(lblValPairViewDelAllManual, 3, 1);

    connect(btnAddValPairManual, &QPushButton::clicked, this, [this] { btnAddValPairManualClick(); });
    connect(comboxValPara, &QComboBox::currentTextChanged, this, [this] { comboxValParaChange(); });
    // textEdited fires for typing only, so setting the text from code does not run the filter.
    connect(edtFindValPair, &QLineEdit::textEdited, this, [this] { edtFindValPairChange(); });
    connect(btnAddValPairServer, &QPushButton::clicked, this, [this] { btnAddValPairServerClick(); });
    connect(chklistboxViewValPairManual, &QListWidget::itemChanged, this,
            [this] { chklistboxViewValPairManualClick(); });
    pumpui::linkLabel(lblValPairViewDelManual, this, [this] { lblValPairViewDelManualClick(); });
    pumpui::linkLabel(lblValPairViewDelAllManual, this, [this] { lblValPairViewDelAllManualClick(); });
}

TFormPumpSettingsBlackList::~TFormPumpSettingsBlackList() = default;

// The title set in the constructor stays when the record holds no caption for this window.
void TFormPumpSettingsBlackList::applyActivationRecord(const ActivationRecord& record)
{
    if (const std::optional<QString> caption = windowCaptionOf(record, u"TFormPumpSettingsBlackList"))
        setWindowTitle(*caption);
}

void TFormPumpSettingsBlackList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Skipping them keeps the offer from being rebuilt in the middle of editing.
    if (!event->spontaneous())
        FormShow();
}

// Accepting, rejecting and closing a visible dialog all end here, so each of them saves the list;
// there is no way out that discards the edits.
void TFormPumpSettingsBlackList::done(int result)
{
    FormClose();
    QDialog::done(result);
}

QStringList TFormPumpSettingsBlackList::viewPairs() const
{
    return pumpui::listTexts(chklistboxViewValPairManual);
}

// A count of 3 gives "Игнор лист (3)", and 0 gives the bare caption. Without a button nothing
// happens.
void TFormPumpSettingsBlackList::setCountCaption(int count)
{
    if (m_countButton)
        m_countButton->setText(count > 0 ? CountCaption + QStringLiteral(" (") + QString::number(count) + u')'
                                         : CountCaption);
}

void TFormPumpSettingsBlackList::updateLabels()
{
    pumpui::updateDeleteLabels(lblValPairViewDelManual, lblValPairViewDelAllManual,
                               chklistboxViewValPairManual->count());
}

// Takes the pair out of the offer as well as the combo box; otherwise the next refill from
// SLAllValPair would bring it back.
void TFormPumpSettingsBlackList::removeFromCombo(const QString& pair)
{
    SLAllValPair.removeOne(pair);
    pumpui::removeComboEntry(comboxValPara, pair);
}

void TFormPumpSettingsBlackList::addToView(const QString& pair)
{
    pumpui::addEntry(chklistboxViewValPairManual, pair, true);
    removeFromCombo(pair);
}

// Offers the exchange's pairs minus the stored list. With pairs A, B, C and B stored, the combo
// box gets A and C.
void TFormPumpSettingsBlackList::fillCombo()
{
    const QStringList stored = GetPumpBlackList(ActiveBirzaName.get());
    SLAllValPair.clear();
    for (const QString& pair : ArrayValutnayaPara.get())
        if (!stored.contains(pair))
            SLAllValPair << pair;
    SLAllValPair.sort();
    pumpui::setComboEntries(comboxValPara, SLAllValPair);
}

void TFormPumpSettingsBlackList::LoadPumpBlackListView(const QString& exchange)
{
    const QStringList stored = GetPumpBlackList(exchange);
    // Cleared pairs do not return to the offer here; fillCombo recomputes it at the next show.
    chklistboxViewValPairManual->clear();
    for (const QString& pair : stored)
        addToView(pair);
    updateLabels();
    setCountCaption(int(stored.size()));
}

void TFormPumpSettingsBlackList::FormShow()
{
    fillCombo();
    // The pairs the view holds already are not offered again.
    for (const QString& pair : viewPairs())
        removeFromCombo(pair);
    updateServerHint();
}

// The exchange is read once, so the save and the recount concern the same list. The caption counts
// what is stored after the save, not what the view holds.
void TFormPumpSettingsBlackList::FormClose()
{
    const QString exchange = ActiveBirzaName.get();
    pump::GetAddPumpBlackList(viewPairs(), exchange);
    setCountCaption(int(GetPumpBlackList(exchange).size()));
}

void TFormPumpSettingsBlackList::updateServerHint()
{
    const QString pair = comboxValPara->currentText();
    chkboxAddServer->setToolTip(
        pair.isEmpty() ? QString() : QStringLiteral("Добавление валютной пары ") + pair + QStringLiteral(" на сервер"));
}

void TFormPumpSettingsBlackList::btnAddValPairManualClick()
{
    // The name is copied first because addToView removes the entry from the combo box, which
    // changes its current text, and the server call below still needs the pair.
    const QString pair = comboxValPara->currentText();
    if (pair.isEmpty())
        return;
    if (!viewPairs().contains(pair))
        addToView(pair);
    updateLabels();
    // Runs even when the pair was already listed, so a listed pair can still be sent. The tick is
    // cleared afterwards and applies to one pair only.
    if (chkboxAddServer->isChecked()) {
        settingskit::HourglassCursor hourglass;
        pump::AddSRVPumpBlackList(pair, ActiveBirzaName.get());
        chkboxAddServer->setChecked(false);
    }
    updateServerHint();
}

void TFormPumpSettingsBlackList::comboxValParaChange()
{
    updateServerHint();
}

void TFormPumpSettingsBlackList::edtFindValPairChange()
{
    applyPairFilter(edtFindValPair, comboxValPara, SLAllValPair);
}

void TFormPumpSettingsBlackList::btnAddValPairServerClick()
{
    settingskit::HourglassCursor hourglass;
    const std::optional<QStringList> server = pump::GetSRVPumpBlackList(ActiveBirzaName.get());
    // The normal cursor returns before any message box opens.
    hourglass.restore();
    // A read that failed has shown its box; it is no list.
    if (!server)
        return;
    if (server->isEmpty()) {
        uiBridge().messageBox(QStringLiteral("На сервере отсутствуют валютные пары"),
                              QStringLiteral("Отсутствуют пары"), UiBridge::Icon::Information);
        return;
    }
    if (chklistboxViewValPairManual->count() > 0) {
        const UiBridge::Answer answer = uiBridge().buttonBox(
            QStringLiteral("С сервера будет загружено валютных пар: ") + QString::number(server->size()) +
                QStringLiteral("\r\r\nОставить добавленные ранее валютные пары?"),
            QStringLiteral("Уточнение"), UiBridge::Icon::Question, UiBridge::Buttons::YesNoAbort,
            {QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")});
        // Any answer other than Yes or No leaves the view and the offer as they were.
        if (answer != UiBridge::Answer::Yes && answer != UiBridge::Answer::No)
            return;
        if (answer == UiBridge::Answer::No) {
            // The replaced pairs may be chosen again.
            SLAllValPair << viewPairs();
            SLAllValPair.sort();
            pumpui::setComboEntries(comboxValPara, SLAllValPair);
            chklistboxViewValPairManual->clear();
        }
    }
    const QStringList listed = viewPairs();
    // Built after the question, so it is empty when the old pairs were dropped. With A, B listed
    // and B, C, C from the server, Yes gives A, B, C and No gives B, C; the set also stops repeats
    // within the server's list.
    QSet<QString> held(listed.begin(), listed.end());
    for (const QString& pair : *server) {
        if (held.contains(pair))
            continue;
        held.insert(pair);
        addToView(pair);
    }
    updateLabels();
}

void TFormPumpSettingsBlackList::chklistboxViewValPairManualClick()
{
    pumpui::setTickedCaption(lblValPairViewDelManual, pumpui::tickedCount(chklistboxViewValPairManual));
}

void TFormPumpSettingsBlackList::lblValPairViewDelManualClick()
{
    // The ticked pairs go back to the offer, which is sorted again because they are appended at
    // its end.
    SLAllValPair << pumpui::takeTicked(chklistboxViewValPairManual);
    SLAllValPair.sort();
    pumpui::setComboEntries(comboxValPara, SLAllValPair);
    updateLabels();
}

void TFormPumpSettingsBlackList::lblValPairViewDelAllManualClick()
{
    if (!uiBridge().askYesNo(QStringLiteral("Точно удалить все валютные пары?"), QStringLiteral("Уточнение удаления"),
                             UiBridge::Icon::Question))
        return;
    chklistboxViewValPairManual->clear();
    updateLabels();
    // The offer is rebuilt from the exchange's full pair list instead of appending the removed
    // entries, so nothing is doubled. The stored list changes only when the window closes.
    SLAllValPair.clear();
    for (const QString& pair : ArrayValutnayaPara.get())
        SLAllValPair << pair;
    SLAllValPair.sort();
    pumpui::setComboEntries(comboxValPara, SLAllValPair);
}
