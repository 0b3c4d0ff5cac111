/*
 * Shows the technical analysis rows of the active exchange for a chosen boundary and opens a
 * pair's trading page on a double click. Showing the window queues FormShow, which requests with a
 * default boundary; the button and Enter request with the typed one. TechAnalizRequest waits for
 * the query off the GUI thread, then reloadGrid reads the rows and sets ValPairTACount. The status
 * line, the "no pairs" notice, the tooltip and both click handlers depend on that count, so it has
 * to be renewed before them.
 */
#include "ui/settings/FormTechAnaliz.h"

#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <iterator>

#include "database/DatabaseError.h"
#include "exchanges/ActivationRecord.h"
#include "services/Globals.h"
#include "services/UrlOpener.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "settings/TechAnaliz.h"
#include "ui/OffGuiWork.h"
#include "ui/WindowPlacement.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/SettingsKit.h"

namespace {

// Copies UTF-16 text up to its terminating zero into a QString.
QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Ties a column of the grid to a field of the rows that were read: `field` is looked up by name,
// `title` is the header shown.
struct GridColumn
{
    QStringView field;
    QStringView title;
};
// The order here is the order on the screen. The pair has to stay first, because DBGridTACellClick
// takes it from column 0 and the column widths are set on the same assumption.
constexpr GridColumn GridColumns[] = {
    {u"VALUTNAYAPARA", u"Валютная пара"},
    {u"INT_5M", u"5m"},
    {u"INT_1H", u"1h"},
    {u"INT_4H", u"4h"},
    {u"INT_1D", u"1d"},
};
constexpr QStringView GridHint = u"При двойном нажатии на пару откроются торги на бирже";

} // namespace

TFormTechAnaliz::TFormTechAnaliz(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormTechAnaliz"));
    setWindowTitle(S(u"Тех анализ валютных пар"));
    ui::closeOnEscape(*this);
    resize(420, 430);

    auto* boundary = new QLabel(S(u"Граница ТА"), this);
    boundary->setGeometry(8, 10, 76, 20);
    edtTA = new QLineEdit(this);
    edtTA->setObjectName(QStringLiteral("edtTA"));
    edtTA->setGeometry(86, 8, 60, 22);
    edtTA->setToolTip(S(u"Минимальное значение  3.0\r\nМаксимальное значение 10.0"));
    settingskit::installKeyFilter(edtTA, settingskit::KeyFamily::Decimal);
    btnUpdate = new QPushButton(S(u"Обновить"), this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setGeometry(154, 7, 90, 24);

    PanelGrid = new QFrame(this);
    PanelGrid->setObjectName(QStringLiteral("PanelGrid"));
    PanelGrid->setGeometry(8, 38, 404, 300);
    model = new QStandardItemModel(0, int(std::size(GridColumns)), this);
    for (int c = 0; c < int(std::size(GridColumns)); ++c)
        model->setHeaderData(c, Qt::Horizontal, GridColumns[c].title.toString());
    DBGridTA = new QTableView(PanelGrid);
    DBGridTA->setObjectName(QStringLiteral("DBGridTA"));
    DBGridTA->setModel(model);
    DBGridTA->setGeometry(0, 0, 404, 300);
    DBGridTA->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridTA->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridTA->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridTA->verticalHeader()->hide();
    DBGridTA->setColumnWidth(0, 120);
    for (int c = 1; c < int(std::size(GridColumns)); ++c)
        DBGridTA->setColumnWidth(c, 68);
    // Created after the table under the same parent, so it lies on top of the empty grid when
    // shown.
    STNoValPair = new QLabel(S(u"Пар нет :("), PanelGrid);
    STNoValPair->setObjectName(QStringLiteral("STNoValPair"));
    STNoValPair->setAlignment(Qt::AlignCenter);
    STNoValPair->setGeometry(100, 130, 204, 30);
    STNoValPair->hide();

    chkboxAutoUpdate = new QCheckBox(S(u"Автообновление данных "), this);
    chkboxAutoUpdate->setObjectName(QStringLiteral("chkboxAutoUpdate"));
    chkboxAutoUpdate->setGeometry(8, 344, 200, 20);
    lblNoAutoUpdateInfo = new QLabel(S(u"Не включено"), this);
    lblNoAutoUpdateInfo->setObjectName(QStringLiteral("lblNoAutoUpdateInfo"));
    lblNoAutoUpdateInfo->setGeometry(212, 344, 120, 20);
    PanelAutoUpdate = new QFrame(this);
    PanelAutoUpdate->setObjectName(QStringLiteral("PanelAutoUpdate"));
    PanelAutoUpdate->setGeometry(8, 366, 404, 32);
    (new QLabel(S(u"Каждые"), PanelAutoUpdate))->setGeometry(0, 6, 50, 20);
    edtFindValPair = new QLineEdit(PanelAutoUpdate);
    edtFindValPair->setObjectName(QStringLiteral("edtFindValPair"));
    edtFindValPair->setMaxLength(5);
    edtFindValPair->setToolTip(S(u"поиск валютной пары "));
    edtFindValPair->setGeometry(52, 4, 40, 22);
    (new QLabel(S(u"мин"), PanelAutoUpdate))->setGeometry(96, 6, 30, 20);
    (new QLabel(S(u"Оповещение"), PanelAutoUpdate))->setGeometry(136, 6, 76, 20);
    lblNotification = new QLabel(S(u"не настроено"), PanelAutoUpdate);
    lblNotification->setObjectName(QStringLiteral("lblNotification"));
    lblNotification->setGeometry(214, 6, 90, 20);
    Button1 = new QPushButton(S(u"Настроить"), PanelAutoUpdate);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(310, 3, 90, 24);
    // Matches the unticked box at the start; from then on chkboxAutoUpdateClick swaps this panel
    // and the "not enabled" label.
    PanelAutoUpdate->hide();

    StatusBarResponse = new QStatusBar(this);
    StatusBarResponse->setObjectName(QStringLiteral("StatusBarResponse"));
    StatusBarResponse->setSizeGripEnabled(false);
    StatusBarResponse->setGeometry(0, 404, 420, 24);
    StatusText = new QLabel(StatusBarResponse);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusBarResponse->addWidget(StatusText, 1);

    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(edtTA, &QLineEdit::returnPressed, this, [this] { btnUpdateClick(); });
    // Qt sends clicked before doubleClicked, so by the time a double click is handled the pair of
    // that row has been remembered.
    connect(DBGridTA, &QTableView::clicked, this, [this](const QModelIndex& index) { DBGridTACellClick(index.row()); });
    connect(DBGridTA, &QTableView::doubleClicked, this, [this] { DBGridTADblClick(); });
    connect(chkboxAutoUpdate, &QCheckBox::toggled, this, [this] { chkboxAutoUpdateClick(); });
}

TFormTechAnaliz::~TFormTechAnaliz() = default;

void TFormTechAnaliz::applyActivationRecord(const ActivationRecord& record)
{
    // Without a caption in the record the title set by the constructor stays. The lookup uses the
    // name with the leading T, which differs from this window's object name.
    if (const std::optional<QString> caption = windowCaptionOf(record, u"TFormTechAnaliz"))
        setWindowTitle(*caption);
}

void TFormTechAnaliz::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The service may take seconds: the window is on the screen with its wait first, and asks from the event loop.
    StatusText->setText(S(u"Запрос данных..."));
    StatusText->setStyleSheet({});
    // A zero timer fires once control is back in the event loop. With `this` as its context, it is
    // dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // The window may have been closed before the timer fired; the request is spared then.
        if (!isVisible())
            return;
        // An exception must not escape into Qt's event loop, so it ends in the log.
        try {
            FormShow();
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("ОШИБКА! Не удалось получить данные технического анализа. %1"),
                   {databaseErrorText(error)});
        }
    });
}

void TFormTechAnaliz::FormShow()
{
    // Forgets the previous showing: with a zero count both click handlers return at once, so no
    // pair from an earlier list can be opened while the new answer is awaited.
    ValPairTACount = 0;
    ValPairTradeBirza.clear();
    lblNotification->setStyleSheet(QStringLiteral("color: red;"));
    // The boundary is passed directly and not read from edtTA, so the edit can be filled
    // afterwards.
    TechAnalizRequest(QStringLiteral("4.0"), ActiveBirzaName.get());
    edtTA->setText(QStringLiteral("4.0"));
}

void TFormTechAnaliz::btnUpdateClick()
{
    const QString text = edtTA->text();
    // A refused boundary sends no request, and the grid and status keep the last result.
    if (const std::optional<QString> refusal = techanaliz::boundaryRefusal(text)) {
        uiBridge().messageBox(*refusal, settingskit::CaptionError.toString(), UiBridge::Icon::Error);
        return;
    }
    TechAnalizRequest(techanaliz::boundaryForRequest(text), ActiveBirzaName.get());
}

// Asks the connected callback whether the pair window is showing. An unconnected callback is
// logged and counts as "no", so the request still runs, just without the initialization window.
bool TFormTechAnaliz::pairWindowShowing()
{
    if (!m_pairWindowShowing) {
        AddLog(QStringLiteral("ОШИБКА! Окно тех анализа не подключено: %1"), {QStringLiteral("pairWindowShowing")});
        return false;
    }
    return m_pairWindowShowing();
}

void TFormTechAnaliz::TechAnalizRequest(const QString& boundary, const QString& exchange)
{
    // Asked once and kept, so the initialization window is freed exactly when it was shown here,
    // even if the pair window closes during the wait.
    const bool wait = pairWindowShowing();
    if (wait)
        uiBridge().showInitializationWindow(S(u"Запрос данных"), 10);
    // The exchange's time and the service's answer come off the window's thread, the window busy meanwhile.
    QString answer;
    try {
        // The query runs on another thread and must not touch widgets. The lambda captures by
        // reference, which holds because the answer is awaited within this call.
        answer = uiwork::busyOffGui(this, [&] { return TechAnalizQuery(boundary, exchange); });
    } catch (const std::exception& error) {
        // The method carries on after a failure with an empty answer: the grid, the status and
        // above all the closing of the initialization window still have to follow.
        AddLog(QStringLiteral("ОШИБКА! Не удалось получить данные технического анализа. %1"),
               {databaseErrorText(error)});
    }
    // Comes before the status, which needs the new ValPairTACount.
    reloadGrid(exchange);
    const QString status = techanaliz::statusText(answer, ValPairTACount);
    StatusText->setText(status);
    StatusText->setStyleSheet(techanaliz::statusIsOk(status) ? QStringLiteral("color: green;")
                                                             : QStringLiteral("color: red;"));
    STNoValPair->setVisible(ValPairTACount == 0);
    PanelGrid->setToolTip(ValPairTACount > 0 ? GridHint.toString() : QString());
    if (wait)
        uiBridge().freeInitializationWindow();
}

void TFormTechAnaliz::reloadGrid(const QString& exchange)
{
    // Removing the rows keeps the header titles, which the model's clear() would drop too.
    model->removeRows(0, model->rowCount());
    const std::optional<TextRows> rows = techanaliz::readTaRows(exchange);
    // Rows that could not be read count as zero, so the window shows the same "no pairs" notice as
    // for an empty result.
    ValPairTACount = rows ? rows->size() : 0;
    if (!rows)
        return;
    for (const QStringList& values : rows->values) {
        QList<QStandardItem*> items;
        for (const GridColumn& column : GridColumns) {
            // A negative index means the rows lack that field; the cell is then left blank, as
            // indexing the values with it would be invalid.
            const int field = rows->field(column.field);
            auto* item = new QStandardItem(field < 0 ? QString() : values.at(field));
            item->setTextAlignment(Qt::AlignCenter);
            items << item;
        }
        // The model takes ownership of the items.
        model->appendRow(items);
    }
}

void TFormTechAnaliz::DBGridTACellClick(int row)
{
    // Past these bounds the model has no item, and the text below would be read through a null
    // pointer.
    if (ValPairTACount <= 0 || row < 0 || row >= model->rowCount())
        return;
    ValPairTradeBirza = model->item(row, 0)->text();
}

void TFormTechAnaliz::DBGridTADblClick()
{
    if (ValPairTACount <= 0)
        return;
    const QString address = techanaliz::tradingPageAddress(ActiveBirzaName.get(), ValPairTradeBirza);
    // An empty address means there is no page to open, so the double click does nothing.
    if (!address.isEmpty())
        openWebAddress(address);
}

void TFormTechAnaliz::chkboxAutoUpdateClick()
{
    PanelAutoUpdate->setVisible(chkboxAutoUpdate->isChecked());
    lblNoAutoUpdateInfo->setVisible(!chkboxAutoUpdate->isChecked());
}
