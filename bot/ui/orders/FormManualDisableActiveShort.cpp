/*
 * Builds a dialog with one button per way of ending a short and runs the chosen way. The three
 * connected buttons all lead to runWay, which differs only by a number: it asks for confirmation,
 * does the work off the GUI thread and closes the dialog unless the short stayed.
 * ManualShortDisableParam ties a showing together: showEvent clears it, runWay sets it, and done
 * reads it through FormClose to decide whether the opener's hook has to hear that no way was
 * chosen. CurrentValPair and ProfitShortCurrentValPair must therefore be filled before a button is
 * pressed.
 */
#include "ui/orders/FormManualDisableActiveShort.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "database/DatabaseError.h"
#include "positions/shorts/ShortManualEnd.h"
#include "services/Globals.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowCommand.h"
#include "ui/OffGuiWork.h"
#include "ui/settings/SettingsKit.h"

namespace {

// The number passed here only picks the caption; the click handler passes its own to runWay, so
// the two must agree. For example btnDisableShortNotBD is built with 2 and its handler calls
// runWay(2).
QPushButton* wayButton(QWidget* parent, const char* name, int way, const QString& hint)
{
    auto* button = new QPushButton(shortend::ManualShortDisableParamCaption(way), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    return button;
}

} // namespace

TFormManualDisableActiveShort::TFormManualDisableActiveShort(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormManualDisableActiveShort"));
    lblQuestion = new QLabel(QStringLiteral("Как хотите отменить активный short?"), this);
    chkboxDoesNotMatter = new QCheckBox(shortend::deleteOnErrorCaption(), this);
    chkboxDoesNotMatter->setObjectName(QStringLiteral("chkboxDoesNotMatter"));
    btnTransformationShortToLong =
        wayButton(this, "btnTransformationShortToLong", 1,
                  QStringLiteral("При активации параметра купленные ранее ордера short будут \r\nавтоматически "
                                 "преобразованы в ордера long и выставлены на \r\nпродажу c профитом установленным в "
                                 "настройке"));
    btnDisableShortNotBD = wayButton(this, "btnDisableShortNotBD", 2,
                                     QStringLiteral("При активации параметра активный short будет удален, а "
                                                    "текущие\r\nактивные ордера short не попадут в БД и будут отменены "
                                                    "на бирже"));
    btnOnlyDisableShort = wayButton(this, "btnOnlyDisableShort", 3,
                                    QStringLiteral("При активации параметра активный short будет удален, а все "
                                                   "\r\nвыставленные ранее ордера потребуется отменить ВРУЧНУЮ"));
    btnOrderShortMarket =
        wayButton(this, "btnOrderShortMarket", 4,
                  QStringLiteral("При активации параметра купленные ранее ордера short будут \r\nобъединены и проданы "
                                 "одним ордером sell по рынку (моментально)\r\n\r\nВНИМАНИЕ! при активации параметра "
                                 "возможен убыток!!!"));
    // Stays disabled and gets no click connection below, so runWay is never entered with 4 from
    // this dialog.
    btnOrderShortMarket->setEnabled(false);
    connect(btnTransformationShortToLong, &QPushButton::clicked, this,
            &TFormManualDisableActiveShort::btnTransformationShortToLongClick);
    connect(btnDisableShortNotBD, &QPushButton::clicked, this,
            &TFormManualDisableActiveShort::btnDisableShortNotBDClick);
    connect(btnOnlyDisableShort, &QPushButton::clicked, this, &TFormManualDisableActiveShort::btnOnlyDisableShortClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblQuestion);
    layout->addWidget(chkboxDoesNotMatter);
    for (QPushButton* button :
         {btnTransformationShortToLong, btnDisableShortNotBD, btnOnlyDisableShort, btnOrderShortMarket})
        layout->addWidget(button);
}

// The reset in FormShow belongs here because the window is created once and shown many times:
// without it the way of an earlier showing would still be set.
void TFormManualDisableActiveShort::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// QDialog routes Escape, the title-bar button and close() through done, so overriding it catches
// each of these endings in one place. FormClose runs first, while the dialog is still open.
void TFormManualDisableActiveShort::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFormManualDisableActiveShort::FormShow()
{
    ManualShortDisableParam = 0;
}

// Calls the hook only when the number is still 0 and a hook is installed. After a way has ended
// with 2, for instance, close() arrives here with 2 and the method returns at once.
void TFormManualDisableActiveShort::FormClose()
{
    if (ManualShortDisableParam != 0)
        return;
    if (const auto closed = shortend::pairWindowHooks().closedWithoutWay)
        closed();
}

void TFormManualDisableActiveShort::btnTransformationShortToLongClick()
{
    runWay(1);
}

void TFormManualDisableActiveShort::btnDisableShortNotBDClick()
{
    runWay(2);
}

void TFormManualDisableActiveShort::btnOnlyDisableShortClick()
{
    runWay(3);
}

// Every exchange call of a way gives up after the bounded offline checks instead of waiting for the network.
void TFormManualDisableActiveShort::runWay(int way)
{
    services::runWindowCommand(m_running, CountRepeatAPI, [this, way] {
        ManualShortDisableParam = way;
        // An unchecked cast: the button numbers must stay equal to the values of shortend::Way, or
        // a button would ask about and run another way.
        const auto chosen = static_cast<shortend::Way>(way);
        if (!uiBridge().askYesNo(shortend::question(chosen, ProfitShortCurrentValPair), QStringLiteral("Уточнение"),
                                 UiBridge::Icon::Question))
            return;
        settingskit::HourglassCursor hourglass;
        // Everything the work needs is read here on the GUI thread, since the checkbox must not be
        // touched from another thread. The lambda below captures these locals by reference, which
        // holds because its result is awaited before they go out of scope.
        const QString birza = ActiveBirzaName.get();
        const QString pair = CurrentValPair;
        const bool deleteOnError = chkboxDoesNotMatter->isChecked();
        // The cancels ask the exchange: off the window's thread, the window busy and painting meanwhile.
        const auto endShort = [&] {
            switch (chosen) {
            case shortend::Way::ToLong:
                return shortend::disableToLong(pair, birza, deleteOnError);
            case shortend::Way::CancelAll:
                return shortend::disableCancelAll(pair, birza, deleteOnError);
            case shortend::Way::DeleteOnly:
                // This way takes no deleteOnError, so the checkbox has no effect on it.
                return shortend::disableOnly(pair, birza);
            default:
                // A value without a case counts as Stayed, which keeps the dialog open.
                return shortend::End::Stayed;
            }
        };
        shortend::End end = shortend::End::Stayed;
        try {
            end = uiwork::busyOffGui(this, endShort);
        } catch (const std::exception& error) {
            // The normal cursor comes back before the message box, which would otherwise wait for
            // the user under an hourglass. The dialog stays open after the error, so another way
            // can be tried.
            hourglass.restore();
            AddLog(QStringLiteral("ОШИБКА! Short валютной пары %1 не отключен. %2"), {pair, databaseErrorText(error)});
            uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                                  QStringLiteral("Ошибка"), UiBridge::Icon::Error);
            return;
        }
        hourglass.restore();
        // Only Stayed keeps the dialog open; any other result closes it, passing through done and
        // FormClose.
        if (end != shortend::End::Stayed)
            close();
    });
}
