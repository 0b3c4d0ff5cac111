/*
 * Edits the taker and maker fee percentages kept for the active exchange and offers two
 * maintenance actions on the fees in the database. A show loads the pair of values, and the save
 * button checks, normalises and writes them, then closes the window, which reports the run-wide
 * save flag. The clearing and recalculating buttons act on the database directly and do not depend
 * on what is typed in the fields. A label made to behave like a link opens the exchange's fee
 * page.
 */
#include "ui/main/FormBinanceKomissiyaBNB.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "positions/BnbFees.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowCommand.h"
#include "ui/history/FormBuyOrder.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/SettingsKit.h"

namespace {

// The exchange name sits between the prefix and the suffix, so each exchange has its own pair of
// fees. The name is read on every call: after a change of the active exchange the same suffix
// leads to another key.
QString feeKey(QStringView suffix)
{
    return conf::key::Fee_.toString() + ActiveBirzaName.get() + suffix.toString();
}

// Lays out one row of caption, edit and percent sign at the given height and returns only the
// edit. The two labels belong to the parent and need no further handling.
QLineEdit* percentEdit(QWidget* parent, const char* name, const QString& caption, int top)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(16, top, 60, 22);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(80, top, 120, 22);
    settingskit::installKeyFilter(edit, settingskit::KeyFamily::Decimal);
    auto* percent = new QLabel(QStringLiteral("%"), parent);
    percent->setGeometry(206, top, 20, 22);
    return edit;
}

} // namespace

// The history window is held by reference for Button2Click, so it must outlive this one.
TFormBinanceKomissiyaBNB::TFormBinanceKomissiyaBNB(TFormBuyOrder& history, QWidget* parent)
    : QWidget(parent, Qt::Window), m_history(history)
{
    setObjectName(QStringLiteral("TFormBinanceKomissiyaBNB"));
    setWindowTitle(QStringLiteral("Настройка комиссии BNB"));

    edtTaker = percentEdit(this, "edtTaker", QStringLiteral("Taker"), 12);
    edtMaker = percentEdit(this, "edtMaker", QStringLiteral("Maker"), 40);
    lblLevelKomissiya = new QLabel(QStringLiteral("Проверить уровень торговой комиссии"), this);
    lblLevelKomissiya->setObjectName(QStringLiteral("lblLevelKomissiya"));
    lblLevelKomissiya->setToolTip(QStringLiteral("Перейти на страницу комиссий BINANCE"));
    lblLevelKomissiya->setCursor(Qt::PointingHandCursor);
    QFont bold = lblLevelKomissiya->font();
    bold.setBold(true);
    lblLevelKomissiya->setFont(bold);
    lblLevelKomissiya->setGeometry(16, 70, 300, 20);
    // A QLabel has no clicked signal, so the hover underline and the click are both made in
    // eventFilter, which receives the label's events only through this call.
    lblLevelKomissiya->installEventFilter(this);

    auto* group = new QGroupBox(QStringLiteral(" Дополнительно "), this);
    group->setGeometry(8, 96, 304, 96);
    Button1 = new QPushButton(QStringLiteral("Очистка комиссии в БД"), group);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(12, 24, 280, 28);
    Button2 = new QPushButton(QStringLiteral("Пересчет комиссии BNB в БД"), group);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(12, 58, 280, 28);
    btnSave = new QPushButton(QStringLiteral("Сохранить и закрыть"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setGeometry(8, 200, 304, 30);
    setFixedSize(320, 238);

    connect(btnSave, &QPushButton::clicked, this, &TFormBinanceKomissiyaBNB::btnSaveClick);
    connect(Button1, &QPushButton::clicked, this, &TFormBinanceKomissiyaBNB::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFormBinanceKomissiyaBNB::Button2Click);
}

void TFormBinanceKomissiyaBNB::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFormBinanceKomissiyaBNB::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

bool TFormBinanceKomissiyaBNB::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblLevelKomissiya) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            QFont font = lblLevelKomissiya->font();
            // One branch serves both directions: Enter switches the underline on, and Leave makes
            // the comparison false and switches it off. These events are then passed on to the
            // base class.
            font.setUnderline(event->type() == QEvent::Enter);
            lblLevelKomissiya->setFont(font);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            lblLevelKomissiyaClick();
            // The release is consumed here, so the label itself does not handle it after the page
            // has been opened.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormBinanceKomissiyaBNB::FormShow()
{
    const QString taker = GetConfValue(conf::section::core, feeKey(conf::key::FeeTakerSuffix), u"0");
    const QString maker = GetConfValue(conf::section::core, feeKey(conf::key::FeeMakerSuffix), u"0");
    // Fees are paid in BNB only while both are set.
    if (taker != u"0" && maker != u"0") {
        edtTaker->setText(taker);
        edtMaker->setText(maker);
    } else {
        edtTaker->clear();
        edtMaker->clear();
    }
}

// Requires both fields, since FormShow treats one fee without the other as not set. Only emptiness
// is checked, so "0" can be entered and saved; the next show then presents both fields blank.
void TFormBinanceKomissiyaBNB::btnSaveClick()
{
    const QString caption = settingskit::CaptionWriteError.toString();
    if (edtTaker->text().isEmpty()) {
        uiBridge().messageBox(QStringLiteral("Не заполнено поле Taker"), caption, UiBridge::Icon::Error);
        return;
    }
    if (edtMaker->text().isEmpty()) {
        uiBridge().messageBox(QStringLiteral("Не заполнено поле Maker"), caption, UiBridge::Icon::Error);
        return;
    }
    QString taker = edtTaker->text();
    QString maker = edtMaker->text();
    // A typed "0,075" is stored as "0.075", so the settings hold a decimal point whichever
    // separator was used.
    taker.replace(u',', u'.');
    maker.replace(u',', u'.');
    // The maker fee is written only after the taker fee succeeded, and both must succeed for the
    // window to close.
    const bool written = settingskit::writeSetting(conf::section::core, feeKey(conf::key::FeeTakerSuffix), taker) &&
                         settingskit::writeSetting(conf::section::core, feeKey(conf::key::FeeMakerSuffix), maker);
    // A file that could not be written is in the log; the window stays open so the user sees nothing was saved.
    if (!written)
        return;
    // Must come before close(), which runs FormClose synchronously and reports this flag.
    SaveKomissiya = true;
    close();
}

void TFormBinanceKomissiyaBNB::FormClose()
{
    if (m_report)
        m_report(SaveKomissiya);
}

// Clears only after an explicit yes. The call takes no exchange or pair, so nothing chosen in this
// window narrows what it clears.
void TFormBinanceKomissiyaBNB::Button1Click()
{
    if (!uiBridge().askYesNo(QStringLiteral("Точно очистить комиссию в БД?"),
                             QStringLiteral("Уточнение удаления из БД"), UiBridge::Icon::Question))
        return;
    ClearBNBKomissiya();
    uiBridge().messageBox(QStringLiteral("БД очищена"), settingskit::CaptionSuccess.toString(),
                          UiBridge::Icon::Information);
}

void TFormBinanceKomissiyaBNB::Button2Click()
{
    // The check comes first, so while the bot is running neither the history is searched nor a
    // recalculation started.
    if (settingskit::refuseWhileBotRunning())
        return;
    // The pairs come from the history window for the active exchange. With none there is nothing
    // to recalculate, and the click ends without a message.
    const QStringList pairs = m_history.FormBuyOrder_FindValPairAll(false, ActiveBirzaName.get());
    if (pairs.isEmpty())
        return;
    // The exchange calls give up after the bounded offline checks instead of waiting for the network.
    services::runWindowCommand(m_running, CountRepeatAPI, [&] { RecalculateKomissiyaBNB(pairs); });
}

void TFormBinanceKomissiyaBNB::lblLevelKomissiyaClick()
{
    openWebAddress(QString::fromUtf16(BinanceFeeLevelPage));
}
