/*
 * Lets the user pick the active exchange and stores the choice. Each showing centres the dialog
 * and refills the list through FormShow. Saving passes a row of checks, each of which leaves the
 * dialog open when it refuses, and the dialog is accepted once the choice is stored. Cancelling
 * rejects it, after TerminateBot when the start-up window is visible.
 */
#include "ui/settings/FormActiveBirza.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/log/LogViews.h"
#include "services/views/UiBridge.h"
#include "settings/ActiveBirzaChoice.h"
#include "settings/SettingUnitState.h"
#include "ui/settings/HourglassCursor.h"
#include "ui/settings/SettingsKit.h"

TFormActiveBirza::TFormActiveBirza(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TFormActiveBirza"));
    setWindowTitle(QStringLiteral("Активная биржа"));
    setModal(true);
    comboxBirza = new QComboBox(this);
    comboxBirza->setObjectName(QStringLiteral("comboxBirza"));
    comboxBirza->setEditable(false);
    comboxBirza->setGeometry(16, 16, 248, 26);
    btnSave = new QPushButton(QStringLiteral("Выбрать"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setGeometry(16, 56, 116, 28);
    // Otherwise Enter would press a button by itself, as push buttons in a QDialog are
    // auto-default.
    btnSave->setAutoDefault(false);
    Button1 = new QPushButton(QStringLiteral("Отмена"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(148, 56, 116, 28);
    Button1->setAutoDefault(false);
    setFixedSize(280, 100);
    connect(btnSave, &QPushButton::clicked, this, &TFormActiveBirza::btnSaveClick);
    connect(Button1, &QPushButton::clicked, this, &TFormActiveBirza::Button1Click);
}

void TFormActiveBirza::showEvent(QShowEvent* event)
{
    // Subtracting the dialog's own centre turns the screen's centre into a top-left corner: with a
    // 280x100 dialog and the centre at (960, 520), it moves to (821, 471).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
    QDialog::showEvent(event);
}

void TFormActiveBirza::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormActiveBirza::FormShow()
{
    settingskit::HourglassCursor hourglass;
    comboxBirza->clear();
    const std::optional<QStringList> names = activebirza::listExchanges();
    // The box stays empty then, and btnSaveClick stores nothing.
    if (!names)
        return;
    comboxBirza->addItems(*names);
    // The list opens on a choice: the active exchange, or the first one while none is (a first start).
    const int active = comboxBirza->findText(ActiveBirzaName.get());
    comboxBirza->setCurrentIndex(active >= 0 ? active : (comboxBirza->count() > 0 ? 0 : -1));
}

void TFormActiveBirza::btnSaveClick()
{
    if (settingskit::refuseWhileBotRunning())
        return;
    bool stopped = true;
    // Without log lines to look at, the bot counts as stopped. A log that cannot be read counts as
    // still running, so the exchange is not switched on an unknown state.
    if (LogViewLines.get().has_value()) {
        try {
            stopped = BotStoppedByLog();
        } catch (const LogReadError&) {
            stopped = false;
        }
    }
    if (!stopped) {
        uiBridge().messageBox(QStringLiteral("Бот останавливается, подождите..."),
                              settingskit::CaptionInformation.toString(), UiBridge::Icon::Information);
        return;
    }
    // Nothing chosen: storing would leave no exchange enabled.
    const QString chosen = comboxBirza->currentIndex() < 0 ? QString() : comboxBirza->currentText();
    if (chosen.isEmpty())
        return;
    // A failed store keeps the dialog open and SelectedBirza untouched, so the user can try again.
    if (!activebirza::storeActiveExchange(chosen))
        return;
    SettingUnitState.SelectedBirza = true;
    accept();
}

void TFormActiveBirza::Button1Click()
{
    if (uiBridge().startupWindowVisible())
        TerminateBot(1);
    reject();
}
