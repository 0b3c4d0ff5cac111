/*
 * Turns the balance history of the active exchange into one row of labels per tracked coin.
 * GenerateFormMyBalance reads the tracked coins, puts them into the shared list
 * SLTypeCriptovalutaMyBalance and creates the labels; UpdateMyBalanceLabels walks the same list,
 * reads an old and a new balance per coin and writes the figures into labels it finds by object
 * name. So rows have to be built before figures can appear, and a rebuild returns them to their
 * initial zeros. Showing the window fills in the current run, the period button a chosen span.
 * installMyBalanceHooks lets other threads start the same steps through the GUI thread.
 */
#include "ui/history/FormMyBalance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>

#include <utility>

#include "core/Core.h"
#include "database/accessors/BalanceHistory.h"
#include "database/accessors/BalanceHistoryReads.h"
#include "exchanges/ActivationHooks.h"
#include "services/Globals.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/BalanceView.h"
#include "ui/history/FormExcel.h"
#include "ui/history/FormMyBalanceSettings.h"
#include "ui/history/ReportWidgets.h"
#include "ui/settings/SettingsKit.h"

namespace {

// Used both to write dates into the lists and to parse them back in btnPeriodClick, so the list
// entries must keep this form. The single H gives an hour without a leading zero: 9:05:00.
const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy H:mm:ss");
const QString ErrorCaption = QStringLiteral("Ошибка");

// The per-coin rows: every row 17 pixels below the previous one.
constexpr int RowStep = 17;
// Top of row i inside rowsArea: row 0 starts at 2, row 3 at 17 * 3 + 2 = 53.
constexpr int rowTop(int i)
{
    return RowStep * i + 2;
}
// One figure column. The suffix completes the label name "lbl" + coin, giving for example
// "lblBTC_profit"; UpdateMyBalanceLabels spells out the same suffixes, so both places change
// together.
struct Column
{
    const char16_t* suffix;
    const char16_t* initial;
    int left;
    int width;
};
constexpr Column FigureColumns[] = {
    {u"_balance", u"0", 76, 125},
    {u"_balance_now", u"0", 196, 125},
    {u"_profit", u"0", 316, 125},
    {u"_procent", u"0%", 425, 125},
};
// The group box's top, and what the window needs besides the group box.
constexpr int GroupTop = 64;
// Height beyond the group box: 64 above it, 12 down to the buttons, and 49 for the button row with
// its bottom margin.
constexpr int WindowExtra = 125;

QPushButton* namedButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QFont rowFont()
{
    return QFont(QStringLiteral("Times New Roman"), 10);
}

// The name is the key by which setFigure finds the label again. Callers give the horizontal
// alignment only; vertical centring within the 17 pixels is added here.
QLabel* rowLabel(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                 Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(rowFont());
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setGeometry(left, top, width, RowStep);
    return label;
}

QColor toneColour(balancehistory::Tone tone)
{
    switch (tone) {
    case balancehistory::Tone::Red:
        return QColor(255, 0, 0);
    case balancehistory::Tone::Green:
        return QColor(0, 128, 0);
    case balancehistory::Tone::Black:
        break;
    }
    return QColor(0, 0, 0);
}

// Finds a row label by name and sets its text and colour. A coin without a built row is skipped
// quietly, which covers a shared list that has already changed while the rows have not. The colour
// is written on each call, black too, because the label may still be red or green from the
// previous figures.
void setFigure(QWidget* area, const QString& name, const QString& text, balancehistory::Tone tone)
{
    auto* label = area->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
    if (!label)
        return;
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toneColour(tone));
    label->setPalette(palette);
}

std::int64_t naiveMsecs(const QDateTime& value)
{
    return core::toNaiveMsecs(reportwidgets::dateTimeOf(value));
}

} // namespace

TFormMyBalanceChart::TFormMyBalanceChart(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormMyBalanceChart"));
    setWindowTitle(QStringLiteral("График изменения баланса"));
    resize(600, 400);
}

TFormMyBalance::TFormMyBalance(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormMyBalance"));
    setWindowTitle(QStringLiteral("Изменение баланса за период времени"));

    chkboxAutoTimeStart = new QComboBox(this);
    chkboxAutoTimeStart->setObjectName(QStringLiteral("chkboxAutoTimeStart"));
    chkboxAutoTimeStart->setGeometry(8, 8, 170, 24);
    chkboxAutoTimeStop = new QComboBox(this);
    chkboxAutoTimeStop->setObjectName(QStringLiteral("chkboxAutoTimeStop"));
    chkboxAutoTimeStop->setGeometry(186, 8, 170, 24);
    DateTimeStart = new QDateTimeEdit(this);
    DateTimeStart->setObjectName(QStringLiteral("DateTimeStart"));
    // The date edits lie exactly over the two lists; chkboxManualDateClick shows one pair and
    // hides the other.
    DateTimeStart->setGeometry(chkboxAutoTimeStart->geometry());
    DateTimeStop = new QDateTimeEdit(this);
    DateTimeStop->setObjectName(QStringLiteral("DateTimeStop"));
    DateTimeStop->setGeometry(chkboxAutoTimeStop->geometry());
    for (QDateTimeEdit* edit : {DateTimeStart, DateTimeStop}) {
        edit->setDisplayFormat(DateTimeFormat);
        edit->setCalendarPopup(true);
        edit->hide();
    }
    btnPeriod = namedButton(this, "btnPeriod", QStringLiteral("Отобразить"));
    btnPeriod->setGeometry(364, 8, 110, 24);
    chkboxManualDate = new QCheckBox(QStringLiteral("задать даты вручную"), this);
    chkboxManualDate->setObjectName(QStringLiteral("chkboxManualDate"));
    chkboxManualDate->setGeometry(8, 36, 200, 22);

    GBProfit = new QGroupBox(this);
    GBProfit->setObjectName(QStringLiteral("GBProfit"));
    const QList<QPair<int, QString>> headings = {{76, QStringLiteral("С момента запуска")},
                                                 {196, QStringLiteral("Сейчас")},
                                                 {316, QStringLiteral("В цифрах")},
                                                 {425, QStringLiteral("В процентах")}};
    for (const auto& [left, text] : headings) {
        auto* heading = new QLabel(text, GBProfit);
        heading->setAlignment(Qt::AlignCenter);
        // The columns are measured inside rowsArea, and the scroll box starts 4 pixels into the
        // group box. Adding 4 puts the heading over its column: column 76 has its heading at 80.
        heading->setGeometry(left + 4, 4, 125, 17);
    }
    ScrollBoxViewBalance = new QScrollArea(GBProfit);
    ScrollBoxViewBalance->setObjectName(QStringLiteral("ScrollBoxViewBalance"));
    ScrollBoxViewBalance->setFrameShape(QFrame::NoFrame);
    ScrollBoxViewBalance->setWidgetResizable(false);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    // With setWidgetResizable(false) its size is not managed there; sizeToRows sets it.
    rowsArea = new QWidget;
    rowsArea->setObjectName(QStringLiteral("rowsArea"));
    ScrollBoxViewBalance->setWidget(rowsArea);

    Button1 = namedButton(this, "Button1", QStringLiteral("Настройка"));
    btnExcel = namedButton(this, "btnExcel", QStringLiteral("Профит"));
    btnDel = namedButton(this, "btnDel", QStringLiteral("Очистить историю"));
    btnShowChart = namedButton(this, "btnShowChart", QStringLiteral("График"));
    btnShowChart->setEnabled(false);

    connect(chkboxManualDate, &QCheckBox::clicked, this, &TFormMyBalance::chkboxManualDateClick);
    connect(btnPeriod, &QPushButton::clicked, this, &TFormMyBalance::btnPeriodClick);
    connect(Button1, &QPushButton::clicked, this, &TFormMyBalance::Button1Click);
    connect(btnExcel, &QPushButton::clicked, this, &TFormMyBalance::btnExcelClick);
    connect(btnDel, &QPushButton::clicked, this, &TFormMyBalance::btnDelClick);
    connect(btnShowChart, &QPushButton::clicked, this, &TFormMyBalance::btnShowChartClick);
    // Needs the group box, the scroll box and the four bottom buttons to exist, so it comes last.
    // It gives the buttons their first geometry.
    sizeToRows(0);
}

TFormMyBalance::~TFormMyBalance() = default;

// The pointers are borrowed, not owned, and any of them may be null: each use tests its pointer
// first.
void TFormMyBalance::setWindows(TFormMyBalanceSettings* settings, TFormExcel* excel, TFormMyBalanceChart* chart)
{
    m_settings = settings;
    m_excel = excel;
    m_chart = chart;
}

// Lays out everything below the period controls for the given number of rows. Three rows give a
// scroll height of 56 and a group height of 81, so the buttons start at 64 + 81 + 12 = 157 and the
// window is 206 high.
void TFormMyBalance::sizeToRows(int rows)
{
    const int scrollHeight = RowStep * rows + 5;
    const int groupHeight = RowStep * rows + 30;
    const int width = 590;
    GBProfit->setGeometry(4, GroupTop, width - 8, groupHeight);
    ScrollBoxViewBalance->setGeometry(4, 22, width - 16, scrollHeight);
    rowsArea->resize(width - 36, scrollHeight);
    const int buttonsTop = GroupTop + groupHeight + 12;
    // The buttons hold their captions whole in the font the window has; the window widens for them where needed.
    int left = 8;
    for (QPushButton* button : {Button1, btnExcel, btnDel, btnShowChart}) {
        const QSize hint = button->sizeHint();
        button->setGeometry(left, buttonsTop, std::max(130, hint.width()), std::max(26, hint.height()));
        left += button->width() + 10;
    }
    // After the loop left is 10 past the last button, so left - 2 keeps a margin of 8. Four
    // buttons of 130 give 566, and the usual 590 wins; longer captions widen the window.
    setFixedSize(std::max(width, left - 2), groupHeight + WindowExtra);
    if (isVisible()) {
        const QRect area = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
        // Recentres a window already on screen, since its size may just have changed. The local
        // width hides the method of that name, hence this->width().
        move(area.center() - QPoint(this->width() / 2, height() / 2));
    }
}

// Removes the old row widgets and creates new ones from the stored coin list. It leaves the
// figures at "0" and "0%"; UpdateMyBalanceLabels has to follow for real values.
void TFormMyBalance::GenerateFormMyBalance(const QString& exchange)
{
    const bool icons = uiBridge().balanceIconShown();
    // The deleted pointers must leave the list at once, or the next build would delete them again.
    // Deleting the old labels first also keeps their names from being found instead of the new
    // ones.
    qDeleteAll(m_rows);
    m_rows.clear();

    std::optional<QStringList> coins = balancehistory::readTrackedCurrencies(exchange);
    // Only a read that found no coin tracks BTC: a failed read (logged) must not store it twice.
    if (coins && coins->isEmpty()) {
        TypeMyBalanceCriptaAddOrDel(QStringLiteral("BTC"), exchange, QStringLiteral("add"));
        coins = QStringList{QStringLiteral("BTC")};
    }
    const QStringList tracked = coins.value_or(QStringList());
    // Set before the rows are built, as UpdateMyBalanceLabels takes its coins from here. A failed
    // read stores an empty list, and the window is left without rows.
    SLTypeCriptovalutaMyBalance.set(tracked);

    for (int i = 0; i < tracked.size(); ++i) {
        const QString& coin = tracked.at(i);
        const int top = rowTop(i);
        if (icons) {
            auto* image = new QLabel(rowsArea);
            image->setObjectName(QStringLiteral("img") + coin);
            const QString file = balanceview::iconFile(coin);
            // The path stays on the label as a property, as the pixmap does not keep it. A file
            // that cannot be loaded gives a null pixmap and an empty icon place.
            image->setProperty("picture", file);
            image->setPixmap(QPixmap(file).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            image->setAlignment(Qt::AlignCenter);
            image->setGeometry(3, top, 16, 16);
            m_rows.append(image);
        }
        m_rows.append(rowLabel(rowsArea, QStringLiteral("lbl") + coin, coin, 22, top, 60, Qt::AlignLeft));
        for (const Column& column : FigureColumns)
            m_rows.append(rowLabel(rowsArea, QStringLiteral("lbl") + coin + QString::fromUtf16(column.suffix),
                                   QString::fromUtf16(column.initial), column.left, top, column.width,
                                   Qt::AlignHCenter));
    }
    // Widgets added to a parent that is already visible stay hidden until they are shown
    // themselves.
    for (QWidget* row : std::as_const(m_rows))
        row->show();
    sizeToRows(int(tracked.size()));
}

// The texts are passed on unchecked; btnPeriodClick makes sure that both dates are valid before it
// asks for "PERIOD".
MyBalancePeriod TFormMyBalance::period() const
{
    if (chkboxManualDate->isChecked())
        return {DateTimeStart->dateTime().toString(DateTimeFormat), DateTimeStop->dateTime().toString(DateTimeFormat)};
    return {chkboxAutoTimeStart->currentText(), chkboxAutoTimeStop->currentText()};
}

void TFormMyBalance::UpdateMyBalanceLabels(const QString& mode)
{
    // Read once, so that all coins of this pass come from the same exchange even if the active one
    // changes meanwhile.
    const QString exchange = ActiveBirzaName.get();
    const MyBalancePeriod when = mode == u"PERIOD" ? period() : MyBalancePeriod{};
    for (const QString& coin : SLTypeCriptovalutaMyBalance.get()) {
        // A failed read is in the log; the row shows it as a missing one.
        const QString old = GetMyBalance(coin, u"OLD", mode, exchange, when).value_or(QStringLiteral("0"));
        const QString now = GetMyBalance(coin, u"NEW", mode, exchange, when).value_or(QStringLiteral("0"));
        const balancehistory::Figures f = balancehistory::figures(old, now);
        const QString base = QStringLiteral("lbl") + coin;
        setFigure(rowsArea, base + QStringLiteral("_balance"), f.balance, balancehistory::Tone::Black);
        setFigure(rowsArea, base + QStringLiteral("_balance_now"), f.balanceNow, balancehistory::Tone::Black);
        setFigure(rowsArea, base + QStringLiteral("_profit"), f.profit, f.profitTone);
        setFigure(rowsArea, base + QStringLiteral("_procent"), f.procent, f.procentTone);
    }
}

// The figures are read again for "NOW", which takes an empty period, so it does not matter that
// both lists are already empty.
void TFormMyBalance::resetAfterClear()
{
    chkboxAutoTimeStart->clear();
    chkboxAutoTimeStop->clear();
    UpdateMyBalanceLabels(QStringLiteral("NOW"));
    btnPeriod->setEnabled(false);
}

void TFormMyBalance::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFormMyBalance::closeEvent(QCloseEvent* event)
{
    // Runs before the event reaches the base class, so the settings window closes together with
    // this one. Esc takes the same path, as it calls close().
    FormClose();
    QWidget::closeEvent(event);
}

void TFormMyBalance::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Brings the whole window back to the current run at each showing. Dates set by hand in an earlier
// showing are replaced by the bounds of the current month.
void TFormMyBalance::FormShow()
{
    settingskit::HourglassCursor hourglass;
    const QString exchange = ActiveBirzaName.get();
    MyBalanceActive(QStringLiteral("update"), exchange);
    DateTimeStart->setDateTime(reportwidgets::monthStart());
    DateTimeStop->setDateTime(reportwidgets::monthEnd());
    chkboxAutoTimeStart->clear();
    chkboxAutoTimeStart->addItems(GetMyBalanceAllDateStart(exchange));
    // With no stored start dates nothing is selected; the text is then empty and btnPeriodClick
    // reports missing dates.
    chkboxAutoTimeStart->setCurrentIndex(chkboxAutoTimeStart->count() > 0 ? 0 : -1);
    chkboxAutoTimeStop->clear();
    chkboxAutoTimeStop->addItem(reportwidgets::monthEnd().toString(DateTimeFormat));
    chkboxAutoTimeStop->setCurrentIndex(0);
    UpdateMyBalanceLabels(QStringLiteral("NOW"));
    // The window already counts as visible inside its show event, so this call also centres it on
    // its screen.
    sizeToRows(int(SLTypeCriptovalutaMyBalance.get().size()));
}

void TFormMyBalance::FormClose()
{
    if (m_settings && m_settings->isVisible())
        m_settings->close();
}

void TFormMyBalance::chkboxManualDateClick()
{
    const bool manual = chkboxManualDate->isChecked();
    chkboxAutoTimeStart->setVisible(!manual);
    chkboxAutoTimeStop->setVisible(!manual);
    DateTimeStart->setVisible(manual);
    DateTimeStop->setVisible(manual);
}

// Checks the dates, puts the length of the period into the title and then fills the figures. The
// checks come first because period() later hands over the same fields as plain text.
void TFormMyBalance::btnPeriodClick()
{
    QDateTime start;
    QDateTime end;
    if (chkboxManualDate->isChecked()) {
        start = DateTimeStart->dateTime();
        end = DateTimeStop->dateTime();
    } else {
        // An empty or unreadable text yields an invalid QDateTime, which the test below catches.
        start = QDateTime::fromString(chkboxAutoTimeStart->currentText(), DateTimeFormat);
        end = QDateTime::fromString(chkboxAutoTimeStop->currentText(), DateTimeFormat);
    }
    if (!start.isValid() || !end.isValid()) {
        uiBridge().messageBox(QStringLiteral("Отсутствуют даты"), ErrorCaption, UiBridge::Icon::Error);
        return;
    }
    // The end is passed first and the start second.
    setWindowTitle(QStringLiteral("Изменение баланса за ") +
                   QString::fromStdString(core::GetTimeDiff(naiveMsecs(end), naiveMsecs(start), 0, 0)));
    UpdateMyBalanceLabels(QStringLiteral("PERIOD"));
}

void TFormMyBalance::Button1Click()
{
    // The refusal is asked first, so a running bot keeps the settings, and with them the list of
    // tracked coins, closed to changes.
    if (settingskit::refuseWhileBotRunning() || !m_settings)
        return;
    m_settings->adjustSize();
    // Puts the lower right corner of the window at the cursor: a 500 by 300 frame with the cursor
    // at 900, 700 opens at 400, 400.
    m_settings->move(QCursor::pos() -
                     QPoint(m_settings->frameGeometry().width(), m_settings->frameGeometry().height()));
    m_settings->show();
    m_settings->raise();
}

void TFormMyBalance::btnExcelClick()
{
    if (m_excel)
        openFormExcel(*m_excel);
}

void TFormMyBalance::btnDelClick()
{
    if (settingskit::refuseWhileBotRunning())
        return;
    if (!uiBridge().askYesNo(
            QStringLiteral("Все данные о изменении баланса будут стерты\r\rВы точно хотите стереть все данные?"),
            QStringLiteral("Уточнение удаления из БД"), UiBridge::Icon::Question))
        return;
    // The exchange is read after the question has been answered, so the one active at that moment
    // is cleared.
    if (ClearMyProfit(ActiveBirzaName.get()))
        uiBridge().messageBox(QStringLiteral("Данные стерты"), QStringLiteral("Успех"), UiBridge::Icon::Information);
    else
        uiBridge().messageBox(QStringLiteral("Ошибка очистки"), ErrorCaption, UiBridge::Icon::Error);
}

void TFormMyBalance::btnShowChartClick()
{
    if (m_chart)
        m_chart->exec();
}

// The hooks keep the raw window pointer, so they have to be removed with nullptr before the window
// is destroyed.
void installMyBalanceHooks(TFormMyBalance* window)
{
    if (!window) {
        setGenerateFormMyBalanceHook({});
        setGetTypeCriptovalutaMyBalanceHook({});
        setUpdateMyBalanceLabelsHook({});
        setMyBalanceWindowResetHook({});
        return;
    }
    // The activation and the clearing may run on another thread; the window is touched on the GUI thread only.
    setGenerateFormMyBalanceHook([window](const QString& exchange) {
        // The inner lambda takes its captures by reference, which relies on runOnGuiThread
        // returning only after the work is done.
        uiBridge().runOnGuiThread([&] { window->GenerateFormMyBalance(exchange); });
    });
    // Touches no widget, so it runs on the caller's thread. A failed read looks the same to the
    // caller as an exchange without coins.
    setGetTypeCriptovalutaMyBalanceHook([](const QString& exchange) {
        return balancehistory::readTrackedCurrencies(exchange).value_or(QStringList());
    });
    setUpdateMyBalanceLabelsHook(
        [window](const QString& mode) { uiBridge().runOnGuiThread([&] { window->UpdateMyBalanceLabels(mode); }); });
    setMyBalanceWindowResetHook([window] { uiBridge().runOnGuiThread([&] { window->resetAfterClear(); }); });
}
