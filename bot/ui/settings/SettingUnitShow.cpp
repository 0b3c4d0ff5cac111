// The settings window's loading: the engine's steps applied to the controls at each showing.

#include "ui/settings/SettingUnit.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "settings/SettingUnitLoad.h"
#include "settings/SettingUnitState.h"
#include "ui/settings/Dialogs.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/WebServerSwitch.h"

using settingunit::LoadStep;

// Rebuilds the page list, then applies the engine's steps one by one in the order given. The order
// matters, since a refresh step computes its text from controls that earlier steps have filled.
void TSettingUnit::FormShow()
{
    // The window keeps the size its pages were laid out for.
    SettingUnitState.ShowFormBNB = false;
    // Setting values makes the controls emit their change signals. Both flags are therefore down
    // for the whole load and go up only after the last step.
    SettingUnitState.ShowFormBinanceKomissiyaBNB = false;
    settingskit::HourglassCursor hourglass;

    // The window can be shown repeatedly; without the clear, each showing would add the pages
    // again.
    TreeViewMenu->clear();
    for (int page = 0; page < PageCount; ++page)
        new QTreeWidgetItem(TreeViewMenu, {pageCaption(page)});

    const QString exchange = ActiveBirzaName.get();
    if (m_settingsView)
        m_settingsView(exchange);
    for (const LoadStep& step : settingunit::loadSteps(exchange, settingskit::dialogs().fontFamilies()))
        applyLoadStep(step);

    SettingUnitState.ShowFormBNB = true;
    SettingUnitState.ShowFormBinanceKomissiyaBNB = true;
    SettingUnitState.LoadingFinishForm = true;
}

// Turns one step into a call on the control it names. A control whose type does not suit the
// action is passed over silently, while a name that is not found is logged.
void TSettingUnit::applyLoadStep(const LoadStep& step)
{
    using Action = LoadStep::Action;
    // Field and Refresh leave before the lookup, because neither works on a widget found here: one
    // goes back to the engine, the other only passes the name on.
    if (step.action == Action::Field)
        return settingunit::applyField(step);
    if (step.action == Action::Refresh)
        return refreshControl(step.control);
    // A missing control costs only its own step; the rest of the window still loads.
    QWidget* w = findChild<QWidget*>(step.control);
    if (!w) {
        AddLog(QStringLiteral("ОШИБКА! Элемент %1 окна настроек не найден"), {step.control});
        return;
    }
    // Changes a copy of the current font and sets it back, so family, style and size steps for one
    // control add up instead of overwriting each other.
    const auto withFont = [w](const auto& change) {
        QFont font = w->font();
        change(font);
        w->setFont(font);
    };
    switch (step.action) {
    case Action::Check:
        if (auto* radio = qobject_cast<QRadioButton*>(w); radio && step.number == 0 && radio->autoExclusive()) {
            // An exclusive radio button cannot be cleared on its own.
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Reached by ordinary buttons, by a radio button being ticked, and by a radio button
            // that is not exclusive.
            button->setChecked(step.number != 0);
        }
        break;
    case Action::Enable:
        w->setEnabled(step.number != 0);
        break;
    case Action::Show:
        w->setVisible(step.number != 0);
        break;
    case Action::Text:
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(step.text);
        else if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(step.text);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(step.text);
        break;
    case Action::Value:
        // Both kinds clamp to their own range: a stored 150 in a spin box with a maximum of 100
        // shows 100.
        if (auto* spin = qobject_cast<QSpinBox*>(w))
            spin->setValue(int(step.number));
        else if (auto* slider = qobject_cast<QAbstractSlider*>(w))
            slider->setValue(int(step.number));
        break;
    case Action::SelectText:
        // A text that is not in the list gives index -1, which leaves the box with no selection.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentIndex(combo->findText(step.text));
        break;
    case Action::SelectIndex:
        if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentIndex(int(step.number));
        break;
    case Action::Items:
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // Clearing loses the choice, and adding items to an empty box selects the first one.
            // The old text is therefore remembered and looked up again; if the new list lacks it,
            // nothing is selected.
            const QString current = combo->currentText();
            combo->clear();
            combo->addItems(step.items);
            combo->setCurrentIndex(combo->findText(current));
        }
        break;
    case Action::Colour: {
        // WindowText is the same role the save's snapshot reads from labels, so a loaded colour
        // finds its way back into the settings.
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, settingskit::colourOfStored(step.number));
        w->setPalette(palette);
        break;
    }
    case Action::FontFamily:
        withFont([&](QFont& font) { font.setFamily(step.text); });
        break;
    case Action::FontStyle:
        // The number is an index into the table of style codes and must lie within it. A code that
        // yields no style leaves the font as it was.
        if (const auto style = colours::fontStyleOfCode(colours::FontStyleCodes[step.number]))
            withFont([&](QFont& font) {
                font.setBold(style->bold);
                font.setItalic(style->italic);
                font.setUnderline(style->underline);
            });
        break;
    case Action::FontSize:
        withFont([&](QFont& font) { font.setPointSize(int(step.number)); });
        break;
    case Action::Rows:
        if (auto* table = qobject_cast<QTableWidget*>(w)) {
            // Dropping the rows also deletes their items, which the table owns, so a repeated
            // showing does not append a second copy.
            table->setRowCount(0);
            for (const auto& [key, value] : step.rows) {
                const int row = table->rowCount();
                table->insertRow(row);
                table->setItem(row, 0, new QTableWidgetItem(key));
                table->setItem(row, 1, new QTableWidgetItem(value));
            }
        }
        break;
    // Both have already returned above; they are listed so that the switch names them.
    case Action::Field:
    case Action::Refresh:
        break;
    }
}

// Recomputes a text that depends on other controls, reading their present state and not the stored
// settings. An unknown name does nothing.
void TSettingUnit::refreshControl(const QString& name)
{
    if (name == u"lblWebInfo") {
        // A server given to this window takes precedence over the program's own.
        WebServerSwitch& server = m_webServer ? *m_webServer : programWebServer();
        const QString host = server.active()
                                 ? server.address()
                                 : GetConfValue(conf::section::core, conf::key::WebServerAddress, u"127.0.0.1");
        lblWebInfo->setText(settingunit::webInfoAddress(host, edtWebServerPort->text(), GetLocalIP()));
    } else if (name == u"lblSpeedAPI") {
        // The slider runs against the delay: position 1 reads as 1000 ms, position 1000 as 1 ms.
        const int position = findChild<QAbstractSlider*>(QStringLiteral("TrackBarSpeedBot"))->value();
        findChild<QLabel*>(QStringLiteral("lblSpeedAPI"))
            ->setText(QStringLiteral("Задержка между запросами (%1 ms)").arg(1001 - position));
    } else if (name == u"lblTimePeriodBackup") {
        findChild<QLabel*>(QStringLiteral("lblTimePeriodBackup"))->setText(GetLimitPeriodTimeBackupText());
    }
}

QString TSettingUnit::GetLimitPeriodTimeBackupText() const
{
    // Built from the three controls as they stand, so a change not yet saved is already in the
    // text.
    return settingunit::limitPeriodTimeBackupText(
        findChild<QCheckBox*>(QStringLiteral("chkboxLimitPeriodTimeBackup"))->isChecked(),
        findChild<QSpinBox*>(QStringLiteral("SPLimitPeriodTimeBackup"))->value(),
        findChild<QComboBox*>(QStringLiteral("comboxLimitPeriodTimeBackup"))->currentText());
}
