/*
 * Drives the pump strategy dialog: which pairs are watched, automatically or by hand, and the depo
 * settings of each tick group on its own tab. Showing it resets the controls and loads what is
 * stored for the exchange held in m_exchange; edits here stay in widgets and lists until
 * btnSaveClick gathers them for savePumpSettings. SLAllValPair holds the pairs on offer, and a
 * pair taken by hand moves from it to the monitored list. SLViewGroup names the groups whose tabs
 * the manual choice shows. The group handlers act on the current tab's page.
 */
#include "ui/pump/FormPumpSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

#include "database/accessors/PumpAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "pump/PumpSettings.h"
#include "pump/PumpSettingsSave.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/UiBridge.h"
#include "settings/pairs/PairSettingsImport.h"
#include "ui/main/PairSearch.h"
#include "ui/pump/FormPumpSettingsBlackList.h"
#include "ui/pump/FormPumpSettingsNotification.h"
#include "ui/pump/PairListControls.h"
#include "ui/pump/PumpGroupPage.h"
#include "ui/settings/SettingsKit.h"

namespace {

using pumpui::named;

const QString ErrorCaption = QStringLiteral("Ошибка");
const QString RazryadnostCaption = QStringLiteral("Разрядность пары: ");

// The group tabs: every tick group from 0.01 on.
constexpr std::size_t FirstTabGroup = 2;

// Created without a parent; the layout it is added to hands it to the dialog or tab page, which
// then owns it.
QPushButton* button(const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TFormPumpSettings::TFormPumpSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormPumpSettings"));
    setWindowTitle(QStringLiteral("Настройка стратегии памп"));
    resize(760, 560);

    // The pair choice.
    PageControlSettingPump = named(new QTabWidget, "PageControlSettingPump");
    TabAuto = named(new QWidget, "TabAuto");
    lblCountValPairAutoInfo = named(new QLabel, "lblCountValPairAutoInfo");
    chkboxAutoAddValPair =
        named(new QCheckBox(QStringLiteral("Автоматически добавлять новые пары при запущенной стратегии")),
              "chkboxAutoAddValPair");
    chkboxAutoAddValPair->setEnabled(false);
    auto* autoLayout = new QVBoxLayout(TabAuto);
    autoLayout->addWidget(lblCountValPairAutoInfo);
    autoLayout->addWidget(chkboxAutoAddValPair);
    autoLayout->addStretch(1);

    TabManual = named(new QWidget, "TabManual");
    comboxValPara = named(new QComboBox, "comboxValPara");
    edtFindValPair = named(new QLineEdit, "edtFindValPair");
    edtFindValPair->setMaxLength(5);
    lblRazryadnostManualInfo = named(new QLabel(RazryadnostCaption), "lblRazryadnostManualInfo");
    btnAddValPairManual = button("btnAddValPairManual", QStringLiteral("Добавить"));
    comboxManualRazryadnost = named(new QComboBox, "comboxManualRazryadnost");
    // The "c" of these captions is a Latin letter.
    btnAddValPairRazryadnostManual =
        button("btnAddValPairRazryadnostManual", QStringLiteral("Добавить все пары c разрядностью"));
    comboxManualDepo = named(new QComboBox, "comboxManualDepo");
    btnAddValPairDepoManual = button("btnAddValPairDepoManual", QStringLiteral("Добавить все пары c валютой"));
    chklistboxViewValPairManual = pumpui::columnList("chklistboxViewValPairManual");
    lblValPairViewDelManual = named(new QLabel(pumpui::DelCaption.toString()), "lblValPairViewDelManual");
    lblValPairViewDelAllManual = named(new QLabel(pumpui::DelAllCaption.toString()), "lblValPairViewDelAllManual");
    lblValPairViewDelManual->setEnabled(false);
    lblValPairViewDelAllManual->setEnabled(false);
    auto* manual = new QGridLayout(TabManual);
    manual->addWidget(edtFindValPair, 0, 0);
    manual->addWidget(comboxValPara, 0, 1);
    manual->addWidget(btnAddValPairManual, 0, 2);
    manual->addWidget(lblRazryadnostManualInfo, 1, 0, 1, 3);
    manual->addWidget(comboxManualRazryadnost, 2, 1);
    manual->addWidget(btnAddValPairRazryadnostManual, 2, 2);
    manual->addWidget(comboxManualDepo, 3, 1);
    manual->addWidget(btnAddValPairDepoManual, 3, 2);
    manual->addWidget(chklistboxViewValPairManual, 4, 0, 1, 3);
    manual->addWidget(lblValPairViewDelManual, 5, 0);
    manual->addWidget(lblValPairViewDelAllManual, 5, 1);
    PageControlSettingPump->addTab(TabAuto, QStringLiteral("Автоматически"));
    PageControlSettingPump->addTab(TabManual, QStringLiteral("Вручную"));

    // The groups.
    PCSettingsDepo = named(new QTabWidget, "PCSettingsDepo");
    for (std::size_t i = 0; i < groupPages.size(); ++i) {
        // Page i belongs to TickGroups[i + 2], so page 0 is the third group. Tabs are added in the
        // same order and never removed, which makes a tab index usable as an index into
        // groupPages; btnSaveClick relies on that.
        const pump::TickGroup& g = pump::TickGroups[FirstTabGroup + i];
        auto* page = new PumpGroupPage(g.group.toString(), g.suffix.toString());
        groupPages[i] = page;
        PCSettingsDepo->addTab(page, g.group.toString());
        connect(page->btnAddDepo, &QPushButton::clicked, this, [this] { AddDepo(); });
        // The handler works on the active page, so a text change in another page's list must not
        // reach it.
        connect(page->comboxDepo, &QComboBox::currentTextChanged, this, [this, page] {
            if (page == activePage())
                DepoComboChange();
        });
        connect(page->chklistboxDepoBalance, &QListWidget::itemChanged, this, [this] { DepoBalanceClick(); });
        connect(page->btnViewValPairGroup, &QPushButton::clicked, this, [this] { ViewValPairGroup(); });
        pumpui::linkLabel(page->lblDel, this, [this] { DelDepo(); });
        pumpui::linkLabel(page->lblDelAll, this, [this] { DelAllDepo(); });
        pumpui::linkLabel(page->lblDelPairNoDepo, this, [this] { DelPairNoDepo(); });
    }
    lblInfo = named(new QLabel(QStringLiteral("Отсутствуют валютные пары\nВыберите валютные пары")), "lblInfo");
    lblInfo->setAlignment(Qt::AlignCenter);

    btnSave = button("btnSave", QStringLiteral("Сохранить и закрыть"));
    bntNotification = button("bntNotification", QStringLiteral("Оповещения"));
    btnBlackList = button("btnBlackList", QStringLiteral("Игнор лист"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bntNotification);
    buttons->addWidget(btnBlackList);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControlSettingPump, 2);
    layout->addWidget(lblInfo);
    layout->addWidget(PCSettingsDepo, 3);
    layout->addLayout(buttons);
    PCSettingsDepo->hide();

    // Connected only after both tabs are in: adding the first tab already changes the current
    // index, and the handler would then run on a half-built dialog.
    connect(PageControlSettingPump, &QTabWidget::currentChanged, this, [this] { PageControlSettingPumpChange(); });
    connect(comboxValPara, &QComboBox::currentTextChanged, this, [this] { comboxValParaChange(); });
    // textEdited reports the user's typing only, not a text set by the program.
    connect(edtFindValPair, &QLineEdit::textEdited, this, [this] { edtFindValPairChange(); });
    connect(btnAddValPairManual, &QPushButton::clicked, this, [this] { btnAddValPairManualClick(); });
    connect(btnAddValPairRazryadnostManual, &QPushButton::clicked, this,
            [this] { btnAddValPairRazryadnostManualClick(); });
    connect(btnAddValPairDepoManual, &QPushButton::clicked, this, [this] { btnAddValPairDepoManualClick(); });
    connect(chklistboxViewValPairManual, &QListWidget::itemChanged, this,
            [this] { chklistboxViewValPairManualClick(); });
    pumpui::linkLabel(lblValPairViewDelManual, this, [this] { lblValPairViewDelManualClick(); });
    pumpui::linkLabel(lblValPairViewDelAllManual, this, [this] { lblValPairViewDelAllManualClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(bntNotification, &QPushButton::clicked, this, [this] { bntNotificationClick(); });
    connect(btnBlackList, &QPushButton::clicked, this, [this] { btnBlackListClick(); });
}

TFormPumpSettings::~TFormPumpSettings() = default;

void TFormPumpSettings::setCompanions(TFormPumpSettingsNotification* notification,
                                      TFormPumpSettingsBlackList* blackList)
{
    // Either companion may be null; the places that open or load them test for it.
    m_notification = notification;
    m_blackList = blackList;
    if (m_blackList)
        m_blackList->setCountButton(btnBlackList);
}

void TFormPumpSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window also sends a show event, a spontaneous one. Running FormShow
    // then would throw away edits that are not saved yet.
    if (!event->spontaneous())
        FormShow();
}

void TFormPumpSettings::done(int result)
{
    // accept() and reject() both end in done(), and so do Esc and the close button of a visible
    // dialog, so the closing work runs whichever way the user leaves.
    FormClose();
    QDialog::done(result);
}

bool TFormPumpSettings::lastGroupEnabled() const
{
    return pump::tickGroupTakesPart(pump::TickGroups.back().group);
}

QString TFormPumpSettings::groupOfPair(const QString& pair) const
{
    return pump::tickGroupOfPair(pair, m_exchange).group.toString();
}

void TFormPumpSettings::errorBox(const QString& text)
{
    // A caller such as btnSaveClick may still hold the hourglass; the box needs the normal cursor.
    uiBridge().restoreCursor();
    uiBridge().messageBox(text, ErrorCaption, UiBridge::Icon::Error);
}

PumpGroupPage* TFormPumpSettings::activePage() const
{
    // The cast holds because the constructor adds nothing but PumpGroupPage tabs. Tabs are hidden,
    // not removed, so there is a page to return even while none is visible.
    return static_cast<PumpGroupPage*>(PCSettingsDepo->currentWidget());
}

PumpGroupPage* TFormPumpSettings::pageOfGroup(const QString& group) const
{
    for (PumpGroupPage* page : groupPages)
        if (page->group() == group)
            return page;
    // Groups before FirstTabGroup have no tab, so a pair's group can end here and the callers have
    // to test the result.
    return nullptr;
}

bool TFormPumpSettings::groupTabShown(const PumpGroupPage* page) const
{
    // Asks for the tab's own flag, which does not depend on whether the tab widget itself is
    // hidden. The const_cast serves indexOf only; the page is not changed.
    return PCSettingsDepo->isTabVisible(PCSettingsDepo->indexOf(const_cast<PumpGroupPage*>(page)));
}

QStringList TFormPumpSettings::monitoredPairs() const
{
    return pumpui::listTexts(chklistboxViewValPairManual);
}

void TFormPumpSettings::fillPairCombo()
{
    // Rebuilt from the exchange's full pair list, so pairs taken by hand are on offer again
    // afterwards. A caller that keeps monitored pairs has to take them out once more, as
    // LoadSettingsPump does through removeFromCombo.
    SLAllValPair.clear();
    const bool lastGroup = lastGroupEnabled();
    // With the last group switched on every pair passes without a group lookup; otherwise the
    // pairs of that group are left out.
    for (const QString& pair : ArrayValutnayaPara.get())
        if (lastGroup || groupOfPair(pair) != pump::TickGroups.back().group)
            SLAllValPair << pair;
    SLAllValPair.sort();
    pumpui::setComboEntries(comboxValPara, SLAllValPair);
}

void TFormPumpSettings::FormShow()
{
    settingskit::HourglassCursor hourglass;
    // Fixed for the whole session of the dialog: loading, group lookups and saving use this copy,
    // so a change of the active exchange in between does not mix two configurations.
    m_exchange = ActiveBirzaName.get();
    SLDelValPairNoDepo.clear();
    // A reopened window shows the stored configuration, not what the last session left on screen.
    chklistboxViewValPairManual->clear();
    updateMonitoredLabels();
    fillPairCombo();
    lblCountValPairAutoInfo->setText(
        QStringLiteral("Кол-во просматриваемых валютных пар: ") + QString::number(SLAllValPair.size()) +
        QStringLiteral("\n\nПросматриваются только пары на которых настроено депо и \nони не находятся в игнор листе"));

    QStringList ticks;
    // i + 1 < size holds for every group but the last, which is offered only when its setting is
    // "true".
    for (std::size_t i = FirstTabGroup; i < pump::TickGroups.size(); ++i)
        if (i + 1 < pump::TickGroups.size() ||
            GetConfValue(conf::section::core, conf::key::LastGroupRazryadnostPumpEnabled, u"false") == u"true")
            ticks << pump::TickGroups[i].group.toString();
    pumpui::setComboEntries(comboxManualRazryadnost, ticks);
    const QStringList quotes = SLPumpBalance.get();
    pumpui::setComboEntries(comboxManualDepo, quotes);
    for (PumpGroupPage* page : groupPages) {
        page->clearControls();
        // Filling the list and choosing an entry would emit text changes; they are held back here
        // and the balance is shown once by hand below.
        const QSignalBlocker blocker(page->comboxDepo);
        pumpui::setComboEntries(page->comboxDepo, quotes);
        // Selects BTC if the list has it. In a list that is not editable an unknown text leaves
        // the selection as it was.
        page->comboxDepo->setCurrentText(QStringLiteral("BTC"));
        page->STDepo->setText(QStringLiteral("BTC"));
        page->showFreeBalance();
        page->setPairsWithoutDepo(0);
        page->lblInfoRost->setText(QStringLiteral("Рост цены"));
    }

    SLViewGroup.clear();
    // The tabs are hidden before loading because the manual branch of LoadSettingsPump only adds
    // the tabs it needs.
    for (int i = 0; i < PCSettingsDepo->count(); ++i)
        PCSettingsDepo->setTabVisible(i, false);
    PCSettingsDepo->hide();
    lblInfo->show();
    LoadSettingsPump(m_exchange);
    if (m_blackList)
        m_blackList->LoadPumpBlackListView(m_exchange);
}

void TFormPumpSettings::loadGroup(PumpGroupPage* page)
{
    page->showStored(pump::loadStoredGroup(m_exchange, page->group()));
}

void TFormPumpSettings::LoadSettingsPump(const QString& exchange)
{
    m_exchange = exchange;
    const std::optional<QString> type = pump::storedPumpType(exchange);
    // Choosing a tab below would otherwise run PageControlSettingPumpChange, which empties the
    // monitored list and resets the pages. The blocker lasts until each of the returns.
    const QSignalBlocker blocker(PageControlSettingPump);
    if (!type) {
        // Nothing stored: the automatic choice with every group offered, as a new user expects.
        PageControlSettingPump->setCurrentWidget(TabAuto);
        setAllGroupTabsVisible();
        return;
    }
    // The manual choice: the stored pairs come first, the tabs are then derived from their groups,
    // and only those groups are loaded.
    if (*type != pump::PumpTypeAuto) {
        PageControlSettingPump->setCurrentWidget(TabManual);
        for (int i = 0; i < PCSettingsDepo->count(); ++i)
            PCSettingsDepo->setTabVisible(i, false);
        PCSettingsDepo->show();
        lblInfo->hide();
        for (const QString& pair : GetValPairPump(exchange))
            pumpui::addEntry(chklistboxViewValPairManual, pair, true);
        updateMonitoredLabels();
        // Each stored pair leaves the pair list so that it is not offered twice. A pair whose
        // group does not take part stays monitored but brings no tab.
        for (const QString& pair : monitoredPairs()) {
            removeFromCombo(pair);
            const QString group = groupOfPair(pair);
            if (pump::tickGroupTakesPart(group) && !SLViewGroup.contains(group))
                SLViewGroup << group;
        }
        for (const QString& group : std::as_const(SLViewGroup))
            if (PumpGroupPage* page = pageOfGroup(group)) {
                setGroupTabVisible(group, true);
                page->btnViewValPairGroup->setEnabled(true);
                loadGroup(page);
            }
        return;
    }
    PageControlSettingPump->setCurrentWidget(TabAuto);
    setAllGroupTabsVisible();
    for (PumpGroupPage* page : groupPages) {
        if (!pump::tickGroupTakesPart(page->group()))
            continue;
        page->chklistboxDepoBalance->clear();
        // A stored depo of "0" means there is nothing to load, so the page keeps the cleared
        // controls.
        if (GetDepoPump(exchange, page->group()) != u"0")
            loadGroup(page);
    }
}

void TFormPumpSettings::setGroupTabVisible(const QString& group, bool visible)
{
    if (PumpGroupPage* page = pageOfGroup(group))
        PCSettingsDepo->setTabVisible(PCSettingsDepo->indexOf(page), visible);
}

void TFormPumpSettings::setAllGroupTabsVisible()
{
    const bool last =
        GetConfValue(conf::section::core, conf::key::LastGroupRazryadnostPumpEnabled, u"false") == u"true";
    // The condition is true for every tab but the last, so only the last one depends on the
    // setting. With n tabs, i = n - 1 gives n < n, false, and the setting decides.
    for (int i = 0; i < PCSettingsDepo->count(); ++i)
        PCSettingsDepo->setTabVisible(i, i + 1 < PCSettingsDepo->count() || last);
    PCSettingsDepo->show();
    lblInfo->hide();
}

void TFormPumpSettings::FormClose()
{
    // One refresh of the pair window's pump block and the main window's "Лог (Pump)" tab.
    refreshPumpStatus();
    SLDelValPairNoDepo.clear();
}

// ------------------------------------------------------------------ group handlers

void TFormPumpSettings::AddDepo()
{
    PumpGroupPage* page = activePage();
    const QString amount = page->edtDepo->text();
    if (amount.isEmpty())
        return;
    const QString currency = page->comboxDepo->currentText();
    // The entry is judged against the free balance of its currency and the entries already on the
    // page. An empty error text means success, and only then is check.entry used.
    const pump::DepoEntryCheck check =
        pump::checkDepoEntry(amount, currency, pump::freeBalanceText(currency), page->entries());
    if (!check.error.isEmpty()) {
        errorBox(check.error);
        return;
    }
    page->addEntry(check.entry);
    page->updateDeleteLabels();
}

void TFormPumpSettings::DelDepo()
{
    PumpGroupPage* page = activePage();
    page->removeTicked();
    page->updateDeleteLabels();
}

void TFormPumpSettings::DelAllDepo()
{
    if (!uiBridge().askYesNo(QStringLiteral("Точно удалить все настройки депо?"), QStringLiteral("Уточнение удаления"),
                             UiBridge::Icon::Question))
        return;
    PumpGroupPage* page = activePage();
    page->chklistboxDepoBalance->clear();
    page->updateDeleteLabels();
    // The count belonged to the entries just removed, so it is taken back with them.
    page->setPairsWithoutDepo(0);
}

void TFormPumpSettings::DepoBalanceClick()
{
    PumpGroupPage* page = activePage();
    pumpui::setTickedCaption(page->lblDel, page->tickedCount());
}

void TFormPumpSettings::DepoComboChange()
{
    activePage()->showFreeBalance();
}

void TFormPumpSettings::MultiPumpClick()
{
    PumpGroupPage* page = activePage();
    page->SPMultiDepo->setEnabled(page->chkboxMultiPump->isChecked());
}

void TFormPumpSettings::AutoSettingClick()
{
    activePage()->applyAutoSetting();
}

void TFormPumpSettings::ViewValPairGroup()
{
    PumpGroupPage* page = activePage();
    // The automatic choice watches all pairs on offer, the manual one only those in the monitored
    // list.
    const QStringList source = PageControlSettingPump->currentWidget() == TabAuto ? SLAllValPair : monitoredPairs();
    QStringList pairs;
    for (const QString& pair : source) {
        if (groupOfPair(pair) != page->group())
            continue;
        // Ignored pairs stay in the list with a mark, so the number in the caption counts them
        // too.
        pairs << (GetBlackListPumpExist(pair, m_exchange) ? pair + QStringLiteral(" (игнор)") : pair);
    }
    if (pairs.isEmpty())
        return;
    pairs.sort();
    uiBridge().messageBox(pairs.join(QStringLiteral("\r\n")),
                          QStringLiteral("Валютные пары (") + QString::number(pairs.size()) + u')',
                          UiBridge::Icon::Information);
}

void TFormPumpSettings::DelPairNoDepo()
{
    // Runs from the end, because taking an item out shifts the ones behind it and a forward loop
    // would skip the next pair.
    for (int i = chklistboxViewValPairManual->count() - 1; i >= 0; --i) {
        const QString pair = chklistboxViewValPairManual->item(i)->text();
        // SLDelValPairNoDepo is filled by a save that stopped on pairs without a depo. Before such
        // a save it is empty and nothing is removed.
        if (!SLDelValPairNoDepo.contains(pair))
            continue;
        // takeItem gives up the list's ownership, so the item has to be deleted here.
        delete chklistboxViewValPairManual->takeItem(i);
        // The pair may be chosen again.
        SLAllValPair << pair;
    }
    // The returned pairs were appended at the end; sorting puts them back in place before the list
    // is refilled.
    SLAllValPair.sort();
    pumpui::setComboEntries(comboxValPara, SLAllValPair);
    updateMonitoredLabels();
    SLDelValPairNoDepo.clear();
    activePage()->setPairsWithoutDepo(0);
}

// ------------------------------------------------------------------ choosing pairs

void TFormPumpSettings::updateMonitoredLabels()
{
    pumpui::updateDeleteLabels(lblValPairViewDelManual, lblValPairViewDelAllManual,
                               chklistboxViewValPairManual->count());
}

void TFormPumpSettings::removeFromCombo(const QString& pair)
{
    // Both have to lose the pair: the search is given SLAllValPair, so a pair left there could
    // come back into the list while the user types.
    SLAllValPair.removeOne(pair);
    pumpui::removeComboEntry(comboxValPara, pair);
}

void TFormPumpSettings::addMonitoredPair(const QString& pair)
{
    // A pair already monitored is passed over, so the bulk buttons may hand in pairs that overlap
    // with the list.
    if (monitoredPairs().contains(pair))
        return;
    pumpui::addEntry(chklistboxViewValPairManual, pair, true);
    updateMonitoredLabels();
    const QString group = groupOfPair(pair);
    // Only records the group. The tab appears when the caller runs showGroupTabs, which a bulk add
    // thus needs just once at its end.
    if (!SLViewGroup.contains(group))
        SLViewGroup << group;
    removeFromCombo(pair);
}

void TFormPumpSettings::comboxValParaChange()
{
    const QString pair = comboxValPara->currentText();
    // Refilling the list can leave it empty for a moment; the label then keeps its last group.
    if (!pair.isEmpty())
        lblRazryadnostManualInfo->setText(RazryadnostCaption + groupOfPair(pair));
}

void TFormPumpSettings::edtFindValPairChange()
{
    applyPairFilter(edtFindValPair, comboxValPara, SLAllValPair);
}

void TFormPumpSettings::btnAddValPairManualClick()
{
    const QString pair = comboxValPara->currentText();
    if (pair.isEmpty())
        return;
    addMonitoredPair(pair);
    showGroupTabs();
}

void TFormPumpSettings::btnAddValPairRazryadnostManualClick()
{
    const QString tick = comboxManualRazryadnost->currentText();
    if (tick.isEmpty())
        return;
    for (const QString& pair : pump::pairsOfTickGroup(tick))
        addMonitoredPair(pair);
    // Recorded even when the group yields no pairs, so the chosen group gets its tab in any case.
    if (!SLViewGroup.contains(tick))
        SLViewGroup << tick;
    showGroupTabs();
}

void TFormPumpSettings::btnAddValPairDepoManualClick()
{
    const QString currency = comboxManualDepo->currentText();
    if (currency.isEmpty())
        return;
    // Picks from the pairs still on offer, so those moved to the monitored list earlier are not
    // considered again.
    for (const QString& pair : pump::pairsOfQuote(SLAllValPair, currency))
        addMonitoredPair(pair);
    showGroupTabs();
}

void TFormPumpSettings::lblValPairViewDelManualClick()
{
    const QStringList removed = pumpui::takeTicked(chklistboxViewValPairManual);
    // Removed pairs go back on offer, in sorted order, and can be chosen again.
    SLAllValPair << removed;
    SLAllValPair.sort();
    pumpui::setComboEntries(comboxValPara, SLAllValPair);
    updateMonitoredLabels();
    // A group that lost its last pair must lose its tab, so the tabs are derived anew from the
    // pairs that remain; the pages keep their contents. With no pair left the pages are cleared as
    // well.
    if (chklistboxViewValPairManual->count() > 0)
        rebuildGroupTabs();
    else
        clearGroupControls();
}

void TFormPumpSettings::lblValPairViewDelAllManualClick()
{
    if (!uiBridge().askYesNo(QStringLiteral("Точно удалить все валютные пары?"), QStringLiteral("Уточнение удаления"),
                             UiBridge::Icon::Question))
        return;
    chklistboxViewValPairManual->clear();
    updateMonitoredLabels();
    lblRazryadnostManualInfo->setText(QStringLiteral("Разрядность пары:"));
    clearGroupControls();
    // The monitored list is empty by now, so the offer can be rebuilt from the exchange's full
    // list with nothing to take out again.
    fillPairCombo();
}

void TFormPumpSettings::chklistboxViewValPairManualClick()
{
    pumpui::setTickedCaption(lblValPairViewDelManual, pumpui::tickedCount(chklistboxViewValPairManual));
}

void TFormPumpSettings::showGroupTabs()
{
    // Without a group the hint takes the place of the tabs; exactly one of the two is shown.
    if (SLViewGroup.isEmpty()) {
        for (int i = 0; i < PCSettingsDepo->count(); ++i)
            PCSettingsDepo->setTabVisible(i, false);
        PCSettingsDepo->hide();
        lblInfo->show();
        return;
    }
    // Only switches tabs on. Tabs of groups that are no longer wanted have to be hidden
    // beforehand, which rebuildGroupTabs does.
    for (PumpGroupPage* page : groupPages)
        if (SLViewGroup.contains(page->group())) {
            setGroupTabVisible(page->group(), true);
            page->btnViewValPairGroup->setEnabled(true);
        }
    PCSettingsDepo->show();
    lblInfo->hide();
}

void TFormPumpSettings::rebuildGroupTabs()
{
    // Starts from nothing and goes through the monitored pairs, adding each group once, in the
    // order its first pair appears.
    SLViewGroup.clear();
    for (const QString& pair : monitoredPairs()) {
        const QString group = groupOfPair(pair);
        if (!SLViewGroup.contains(group))
            SLViewGroup << group;
    }
    for (int i = 0; i < PCSettingsDepo->count(); ++i)
        PCSettingsDepo->setTabVisible(i, false);
    showGroupTabs();
}

void TFormPumpSettings::clearGroupControls()
{
    for (int i = 0; i < PCSettingsDepo->count(); ++i)
        PCSettingsDepo->setTabVisible(i, false);
    // Clears the contents too, so that settings of a group do not reappear when one of its pairs
    // is added later.
    for (PumpGroupPage* page : groupPages)
        page->clearControls();
    SLViewGroup.clear();
    PCSettingsDepo->hide();
    lblInfo->show();
}

void TFormPumpSettings::PageControlSettingPumpChange()
{
    // To manual: the tabs follow the monitored list. Going to automatic empties that list, so a
    // round trip through the automatic tab comes back here with no pairs and no group tabs.
    if (PageControlSettingPump->currentWidget() == TabManual) {
        if (chklistboxViewValPairManual->count() > 0)
            rebuildGroupTabs();
        else
            clearGroupControls();
        return;
    }
    setAllGroupTabsVisible();
    chklistboxViewValPairManual->clear();
    updateMonitoredLabels();
    // The automatic choice watches every pair of the exchange, those taken by hand before included.
    fillPairCombo();
    // Runs for all pages, including the last group's when its tab is hidden.
    for (PumpGroupPage* page : groupPages)
        page->resetForAutomatic();
}

void TFormPumpSettings::bntNotificationClick()
{
    if (!m_notification)
        return;
    const QPoint mouse = QCursor::pos();
    // Puts the window's lower edge at the mouse: a pointer at y 600 and a height of 250 give a top
    // of 350.
    m_notification->move(mouse.x(), mouse.y() - m_notification->frameGeometry().height());
    m_notification->exec();
}

void TFormPumpSettings::btnBlackListClick()
{
    if (m_blackList)
        m_blackList->exec();
}

// ------------------------------------------------------------------ save

bool TFormPumpSettings::btnSaveClick()
{
    settingskit::HourglassCursor hourglass;
    // A snapshot of the whole dialog, so savePumpSettings works without widgets. isHidden()
    // reports the tab widget's own hidden state, which the tab functions set through show() and
    // hide().
    pump::PumpSettingsInput input{.exchange = m_exchange,
                                  .manual = PageControlSettingPump->currentWidget() == TabManual,
                                  .groupsShown = !PCSettingsDepo->isHidden(),
                                  .monitoredPairs = monitoredPairs(),
                                  .allPairs = SLAllValPair};
    for (PumpGroupPage* page : groupPages) {
        // Pages of hidden tabs are passed as well, with their flag, so positions in input.groups
        // equal the tab indexes and outcome.groupIndex can be used for both.
        input.groups.push_back(page->input(groupTabShown(page)));
        // Counts left by an earlier refused save are dropped first; the outcome below sets them
        // again if they still apply.
        page->setPairsWithoutDepo(0);
    }
    SLDelValPairNoDepo.clear();
    // The save asks back through these two callbacks. Each takes the hourglass off while its box
    // is open and sets it again afterwards. They hold the local hourglass by reference, so they
    // must not outlive this call.
    pump::PumpSettingsQuestions questions{
        .skipGroup =
            [&](const QString& text) {
                hourglass.restore();
                const bool yes = uiBridge().askYesNo(text, ErrorCaption, UiBridge::Icon::Question);
                hourglass.set();
                return yes;
            },
        .scalpingNotice =
            [&](const QString& text) {
                hourglass.restore();
                settingskit::rememberedBox(
                    {.text = text,
                     .caption = settingskit::CaptionInformation.toString(),
                     .icon = UiBridge::Icon::Information,
                     .key = conf::key::PUMPInfo,
                     .layout = {.height = 160, .checkTop = 110, .checked = false, .buttons = UiBridge::Buttons::Ok},
                     .writeOn = UiBridge::Answer::Ok});
                hourglass.set();
            },
    };
    const pump::PumpSettingsOutcome outcome = pump::savePumpSettings(input, questions);
    if (outcome.saved) {
        hourglass.restore();
        // accept() goes through done() and so runs FormClose before the dialog closes.
        accept();
        return true;
    }
    // A negative index means that the refusal concerns no particular group, and the current tab
    // stays.
    if (outcome.groupIndex >= 0)
        PCSettingsDepo->setCurrentIndex(outcome.groupIndex);
    // Kept for DelPairNoDepo, which removes just these pairs on the user's click. A filled list
    // has to come with an index of 0 or more, since it addresses groupPages directly.
    if (!outcome.pairsWithoutDepo.isEmpty()) {
        SLDelValPairNoDepo = outcome.pairsWithoutDepo;
        groupPages[std::size_t(outcome.groupIndex)]->setPairsWithoutDepo(int(outcome.pairsWithoutDepo.size()));
    }
    // The save can stop without a message; no box is shown then.
    if (!outcome.message.isEmpty())
        errorBox(outcome.message);
    // The dialog stays open with its entries, so the user can correct them and save again.
    return false;
}
