/*
 * Lays out one group's controls and carries values between them and the pump structures:
 * showStored fills the page, and input gathers it back as raw texts, numbers and flags without
 * parsing them. The list widget itself is the store of the deposit entries; addEntry and
 * removeTicked leave the delete labels to a separate updateDeleteLabels call. Two check boxes
 * steer the fields beside them through toggled, so loading a value and a click by the user have
 * the same effect.
 */
#include "ui/pump/PumpGroupPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <array>

#include "pump/PumpSettings.h"
#include "pump/PumpSettingsSave.h"
#include "ui/pump/PairListControls.h"

namespace {

const QString DelNoDepoCaption = QStringLiteral("удалить пары если не настроено депо");

// Joins the parts into the object name: lblDepo, suffix 001 and View give lblDepo001View. Without
// a tail the name ends in the suffix.
template <typename W> W* named(W* widget, QStringView prefix, const QString& suffix, QStringView tail = {})
{
    widget->setObjectName(prefix.toString() + suffix + tail.toString());
    return widget;
}

} // namespace

PumpGroupPage::PumpGroupPage(const QString& group, const QString& suffix, QWidget* parent)
    : QWidget(parent), m_group(group), m_suffix(suffix)
{
    setObjectName(QStringLiteral("TabSheet") + suffix);
    // These widgets have no parent until the grid, installed on this page, adopts them; from then
    // on the page deletes them.
    comboxDepo = named(new QComboBox, u"comboxDepo", suffix);
    lblDepoView = named(new QLabel(QStringLiteral("Свободное депо: ")), u"lblDepo", suffix, u"View");
    edtDepo = named(new QLineEdit, u"edtDepo", suffix);
    btnAddDepo = named(new QPushButton(QStringLiteral("Добавить")), u"btnAddDepo", suffix);
    STDepo = named(new QLabel, u"STDepo", suffix);
    chklistboxDepoBalance = named(new QListWidget, u"chklistboxDepo", suffix, u"Balance");
    lblDel = named(new QLabel(pumpui::DelCaption.toString()), u"lblDel", suffix);
    lblDelAll = named(new QLabel(pumpui::DelAllCaption.toString()), u"lblDelAll", suffix);
    lblDelPairNoDepo = named(new QLabel(DelNoDepoCaption), u"lblDelPairNoDepo", suffix);
    btnViewValPairGroup =
        named(new QPushButton(QStringLiteral("Показать пары группы")), u"btnViewValPairGroup", suffix);
    edtRost = named(new QLineEdit, u"edtRost", suffix);
    edtDelta = named(new QLineEdit, u"edtDelta", suffix);
    edtStopLoss = named(new QLineEdit, u"edtStopLoss", suffix);
    edtTrailingStop = named(new QLineEdit, u"edtTrailingStop", suffix);
    lblInfoRost = named(new QLabel(QStringLiteral("Рост цены")), u"lblInfoRost", suffix);
    lblInfoDelta = named(new QLabel(QStringLiteral("Дельта")), u"lblInfoDelta", suffix);
    lblStopLoss = named(new QLabel(QStringLiteral("StopLoss")), u"lblStopLoss", suffix);
    lblTrailingStop = named(new QLabel(QStringLiteral("TrailingStop")), u"lblTrailingStop", suffix);
    chkboxAutoSetting = named(new QCheckBox(QStringLiteral("Авто")), u"chkboxAutoSetting", suffix);
    chkboxMultiPump = named(new QCheckBox(QStringLiteral("Одновременный памп для ")), u"chkboxMultiPump", suffix);
    SPMultiDepo = named(new QSpinBox, u"SPMultiDepo", suffix);
    // The range also clamps values set by code: setValue(0) gives 1 and setValue(25) gives 10.
    SPMultiDepo->setRange(1, 10);
    SPMultiDepo->setValue(1);
    // Matches the unticked multi box: toggled fires on a change alone, so the starting state has
    // to be set by hand.
    SPMultiDepo->setEnabled(false);
    for (QLabel* label : {lblDel, lblDelAll, lblDelPairNoDepo})
        label->setEnabled(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(comboxDepo, 0, 0);
    grid->addWidget(edtDepo, 0, 1);
    grid->addWidget(STDepo, 0, 2);
    grid->addWidget(btnAddDepo, 0, 3);
    grid->addWidget(lblDepoView, 1, 0, 1, 4);
    // Spans rows 2 to 5, the same four rows that hold the percent fields in columns 2 and 3.
    grid->addWidget(chklistboxDepoBalance, 2, 0, 4, 2);
    grid->addWidget(lblDel, 6, 0);
    grid->addWidget(lblDelAll, 6, 1);
    grid->addWidget(lblDelPairNoDepo, 7, 0, 1, 2);
    const std::array<std::pair<QLabel*, QLineEdit*>, 4> fields = {{{lblInfoRost, edtRost},
                                                                   {lblInfoDelta, edtDelta},
                                                                   {lblStopLoss, edtStopLoss},
                                                                   {lblTrailingStop, edtTrailingStop}}};
    for (int row = 0; row < int(fields.size()); ++row) {
        grid->addWidget(fields[std::size_t(row)].first, 2 + row, 2);
        grid->addWidget(fields[std::size_t(row)].second, 2 + row, 3);
    }
    grid->addWidget(chkboxAutoSetting, 6, 2);
    auto* multi = new QHBoxLayout;
    multi->addWidget(chkboxMultiPump);
    multi->addWidget(SPMultiDepo);
    multi->addWidget(new QLabel(QStringLiteral("пар")));
    multi->addStretch(1);
    grid->addLayout(multi, 7, 2, 1, 2);
    grid->addWidget(btnViewValPairGroup, 8, 0, 1, 2);
    // The tip is built from the pump constants, so it follows them when they change; the fields
    // themselves are not filled with these values.
    chkboxAutoSetting->setToolTip(
        QStringLiteral("Будут установлены значения:\n\nРост цены - ") + pump::AutoRost.toString() +
        QStringLiteral("\nДельта - ") + pump::AutoDelta.toString() + QStringLiteral("\nStopLoss - ") +
        pump::AutoStopLoss.toString() + QStringLiteral("\nTrailingStop - ") + pump::AutoTrailingStop.toString());
    // The two boxes govern their own page whoever ticks them (the user or the loading of stored values).
    connect(chkboxAutoSetting, &QCheckBox::toggled, this, [this] { applyAutoSetting(); });
    connect(chkboxMultiPump, &QCheckBox::toggled, SPMultiDepo, &QWidget::setEnabled);
}

QStringList PumpGroupPage::entries() const
{
    return pumpui::listTexts(chklistboxDepoBalance);
}

void PumpGroupPage::addEntry(const QString& entry)
{
    // False keeps the order in which entries are added, and entries() returns them in that order.
    pumpui::addEntry(chklistboxDepoBalance, entry, false);
}

int PumpGroupPage::tickedCount() const
{
    return pumpui::tickedCount(chklistboxDepoBalance);
}

void PumpGroupPage::removeTicked()
{
    // The removed texts are dropped here, and the labels show the old count until
    // updateDeleteLabels() runs.
    pumpui::takeTicked(chklistboxDepoBalance);
}

void PumpGroupPage::updateDeleteLabels()
{
    pumpui::updateDeleteLabels(lblDel, lblDelAll, chklistboxDepoBalance->count());
}

void PumpGroupPage::setPairsWithoutDepo(int count)
{
    lblDelPairNoDepo->setEnabled(count > 0);
    lblDelPairNoDepo->setText(count > 0 ? DelNoDepoCaption + QStringLiteral(" (") + QString::number(count) + u')'
                                        : DelNoDepoCaption);
}

void PumpGroupPage::applyAutoSetting()
{
    // Disabling leaves the texts in place, so unticking the box makes the same values editable
    // again.
    const bool manual = !chkboxAutoSetting->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{edtRost, edtDelta, edtStopLoss, edtTrailingStop, lblInfoRost,
                                                      lblInfoDelta, lblStopLoss, lblTrailingStop})
        w->setEnabled(manual);
}

void PumpGroupPage::showFreeBalance()
{
    const QString currency = comboxDepo->currentText();
    lblDepoView->setText(QStringLiteral("Свободное депо: ") + pump::freeBalanceText(currency) + u' ' + currency);
    STDepo->setText(currency);
}

pump::GroupSettingsInput PumpGroupPage::input(bool shown) const
{
    // Designated initialisers must follow the member order of GroupSettingsInput. `shown` is the
    // caller's word, the page does not look at its own visibility. Texts of disabled fields and
    // the value of a disabled spin box are passed on as well, next to the flags of their boxes.
    return {.group = m_group,
            .shown = shown,
            .depoEntries = entries(),
            .autoSetting = chkboxAutoSetting->isChecked(),
            .rost = edtRost->text(),
            .delta = edtDelta->text(),
            .stopLoss = edtStopLoss->text(),
            .trailingStop = edtTrailingStop->text(),
            .multiPump = chkboxMultiPump->isChecked(),
            .multiDepo = SPMultiDepo->value()};
}

void PumpGroupPage::showStored(const pump::StoredGroup& stored)
{
    chklistboxDepoBalance->clear();
    for (const QString& entry : stored.depoEntries)
        addEntry(entry);
    updateDeleteLabels();
    chkboxAutoSetting->setChecked(stored.autoSetting);
    // For an automatic group the four stored texts are not copied, and the fields keep what they
    // held.
    if (!stored.autoSetting) {
        edtRost->setText(stored.rost);
        edtStopLoss->setText(stored.stopLoss);
        edtTrailingStop->setText(stored.trailingStop);
        edtDelta->setText(stored.delta);
    }
    // setChecked emits nothing if the state stays the same, so the fields are set explicitly to
    // cover that case.
    applyAutoSetting();
    chkboxMultiPump->setChecked(stored.multiPump);
    // Takes effect on the disabled spin box too, and is held within 1 to 10.
    SPMultiDepo->setValue(stored.multiDepo);
}

void PumpGroupPage::clearControls()
{
    chklistboxDepoBalance->clear();
    updateDeleteLabels();
    for (QLineEdit* edit : {edtDepo, edtDelta, edtRost, edtStopLoss, edtTrailingStop})
        edit->clear();
    // Unticking also disables SPMultiDepo through toggled, while its number stays;
    // chkboxAutoSetting is left as it is.
    chkboxMultiPump->setChecked(false);
}

void PumpGroupPage::resetForAutomatic()
{
    // Zero is passed rather than the list's count: the list may still hold entries, and
    // updateDeleteLabels() would then enable the labels again.
    pumpui::updateDeleteLabels(lblDel, lblDelAll, 0);
    setPairsWithoutDepo(0);
    for (QLineEdit* edit : {edtDelta, edtRost, edtStopLoss, edtTrailingStop})
        edit->clear();
    chkboxMultiPump->setChecked(false);
    btnViewValPairGroup->setEnabled(true);
}
