/*
 * Collects the user's choice of exchange, pairs, period and order kind and hands it to
 * historyexport::exportHistory, which produces the file. Each fresh show reloads the pairs and
 * resets the exchange and the period, while the report options and the order kind keep their last
 * state. The export button builds its options from the controls at the moment of the click, so
 * nothing has to be kept in step in between. openFormExcel() is the guarded way in: it shows the
 * window only if Excel is found.
 */
#include "ui/history/FormExcel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "database/upkeep/Schema.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/SystemHelpers.h"
#include "services/views/UiBridge.h"
#include "trading/history/HistoryExport.h"
#include "ui/history/FormOrderBuyChart.h"
#include "ui/history/ReportWidgets.h"
#include "ui/settings/Controls.h"
#include "ui/settings/Dialogs.h"
#include "ui/settings/HourglassCursor.h"

namespace {

QCheckBox* namedCheckBox(QWidget* parent, const char* name, const QString& text, bool checked)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

} // namespace

TFormExcel::TFormExcel(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TFormExcel"));
    setWindowTitle(QStringLiteral("Выгрузка истории"));

    auto* pairLabel = new QLabel(QStringLiteral("Валютные пары "), this);
    chklistboxAllPair = new QListWidget(this);
    chklistboxAllPair->setObjectName(QStringLiteral("chklistboxAllPair"));
    chkboxPairAll = namedCheckBox(this, "chkboxPairAll", QStringLiteral("Выбрать все"), false);

    period = reportwidgets::periodGroup(this);
    auto* periodLayout = new QGridLayout(period.GBTime);
    periodLayout->addWidget(period.lblNachalo, 0, 0);
    periodLayout->addWidget(period.DateTimeNachalo, 0, 1);
    periodLayout->addWidget(period.lblConec, 1, 0);
    periodLayout->addWidget(period.DateTimeConec, 1, 1);
    periodLayout->addWidget(period.chkboxTimeAll, 2, 0, 1, 2);
    periodLayout->addWidget(period.chkboxLocatTime, 3, 0, 1, 2);

    chkboxVisibleKomissiyaBirzi = namedCheckBox(this, "chkboxVisibleKomissiyaBirzi",
                                                QStringLiteral("Отображать комиссию биржи и детальный отчет"), true);
    chkboxManualTradeOrders = namedCheckBox(this, "chkboxManualTradeOrders",
                                            QStringLiteral("Отображать ордера созданные \"вручную\" "), false);
    chkboxOnlySellYes =
        namedCheckBox(this, "chkboxOnlySellYes", QStringLiteral("Отображать только проданные ордера"), true);

    RGTypePosition = new QGroupBox(QStringLiteral(" Тип ордера  "), this);
    RGTypePosition->setObjectName(QStringLiteral("RGTypePosition"));
    auto* kinds = new QGridLayout(RGTypePosition);
    // The position in this list is the value that btnExcelClick() casts to historyexport::Kind, so
    // texts and enumerators must keep the same order.
    const QStringList kindTexts{QStringLiteral("long"),    QStringLiteral("short"), QStringLiteral("stoploss"),
                                QStringLiteral("minimal"), QStringLiteral("pump"),  QStringLiteral("все")};
    // Three columns, filled column by column as a radio group does.
    for (int i = 0; i < kindTexts.size(); ++i) {
        auto* item = new QRadioButton(kindTexts[i], RGTypePosition);
        // Two rows are filled downwards: "minimal" has i = 3 and lands in row 1, column 1.
        kinds->addWidget(item, i % 2, i / 2);
        typePositionItems << item;
    }
    typePositionItems.last()->setChecked(true);

    auto* exchangeLabel = new QLabel(QStringLiteral("Биржа"), this);
    comboxBirza = new QComboBox(this);
    comboxBirza->setObjectName(QStringLiteral("comboxBirza"));
    btnExcel = new QPushButton(QStringLiteral("Выгрузить в Excel"), this);
    btnExcel->setObjectName(QStringLiteral("btnExcel"));
    btnShowChart = new QPushButton(QStringLiteral("В виде графика"), this);
    btnShowChart->setObjectName(QStringLiteral("btnShowChart"));

    auto* left = new QVBoxLayout;
    left->addWidget(pairLabel);
    left->addWidget(chklistboxAllPair);
    left->addWidget(chkboxPairAll);
    auto* exchangeRow = new QHBoxLayout;
    exchangeRow->addWidget(exchangeLabel);
    exchangeRow->addWidget(comboxBirza, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(exchangeRow);
    right->addWidget(period.GBTime);
    right->addWidget(chkboxVisibleKomissiyaBirzi);
    right->addWidget(chkboxManualTradeOrders);
    right->addWidget(chkboxOnlySellYes);
    right->addWidget(RGTypePosition);
    right->addStretch();
    right->addWidget(btnExcel);
    right->addWidget(btnShowChart);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right);
    // The layout's own size, but at least 560 by 460; the user cannot resize the window.
    setFixedSize(sizeHint().expandedTo(QSize(560, 460)));

    // activated comes only from the user's choice. FormShow() fills and sets this box from code,
    // which must not load the pair list again.
    connect(comboxBirza, &QComboBox::activated, this, [this] { comboxBirzaChange(); });
    // clicked, not toggled: when code unticks this box, the ticks in the pair list are left alone.
    connect(chkboxPairAll, &QCheckBox::clicked, this, [this] { chkboxPairAllClick(); });
    // A change from code runs these too, as a click handler does for a check box.
    connect(period.chkboxTimeAll, &QCheckBox::toggled, this, [this] { chkboxTimeAllClick(); });
    connect(period.chkboxLocatTime, &QCheckBox::toggled, this, [this] { chkboxLocatTimeClick(); });
    connect(btnExcel, &QPushButton::clicked, this, [this] { btnExcelClick(); });
    connect(btnShowChart, &QPushButton::clicked, this, [this] { btnShowChartClick(); });
}

// Centres the window on the available area at each show event. On an area of 1920 by 1040 a window
// of 560 by 460 goes to 680, 290.
void TFormExcel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // A spontaneous event comes from the window system, for instance on restoring a minimised
    // window; the user's ticks and dates must survive it.
    if (!event->spontaneous())
        FormShow();
}

void TFormExcel::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFormExcel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Starts from the active exchange and the current month, whatever was chosen at the previous
// opening.
void TFormExcel::FormShow()
{
    const settingskit::HourglassCursor wait;
    FormExcel_LoadValPairList(ActiveBirzaName.get());
    period.DateTimeNachalo->setDateTime(reportwidgets::monthStart());
    period.DateTimeConec->setDateTime(reportwidgets::monthEnd());
    period.GBTime->setTitle(QStringLiteral(" Период (время биржи) "));
    // The pair list unticks this box only after a successful read; here it is unticked after a
    // failed one too.
    chkboxPairAll->setChecked(false);
    // The window is reused, so without clearing, the exchanges would be listed once more at each
    // opening.
    comboxBirza->clear();
    comboxBirza->addItems(schema::exchangeNames());
    comboxBirza->setCurrentIndex(comboxBirza->findText(ActiveBirzaName.get()));
}

// The box reports its change through toggled, so localTimeChanged() runs as well; the next opening
// starts in exchange time, as its title says.
void TFormExcel::FormClose()
{
    period.chkboxLocatTime->setChecked(false);
}

// Empties the list first, so a failed read leaves no pairs of the previous exchange to tick. The
// number in the "select all" caption changes only after a successful read.
void TFormExcel::FormExcel_LoadValPairList(const QString& exchange)
{
    const settingskit::HourglassCursor wait;
    chklistboxAllPair->clear();
    const std::optional<QStringList> pairs = historyexport::FormExcel_LoadValPairList(exchange);
    if (!pairs)
        return;
    for (const QString& pair : *pairs) {
        auto* item = new QListWidgetItem(pair, chklistboxAllPair);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Needed although the item starts unticked: a list item shows no check box until it has a
        // check state.
        item->setCheckState(Qt::Unchecked);
    }
    chkboxPairAll->setText(QStringLiteral("Выбрать все (") + QString::number(pairs->size()) + u')');
    chkboxPairAll->setChecked(false);
}

void TFormExcel::comboxBirzaChange()
{
    FormExcel_LoadValPairList(comboxBirza->currentText());
}

// Goes one way only: ticking single pairs by hand does not change the "select all" box.
void TFormExcel::chkboxPairAllClick()
{
    const Qt::CheckState state = chkboxPairAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < chklistboxAllPair->count(); ++i)
        chklistboxAllPair->item(i)->setCheckState(state);
}

void TFormExcel::chkboxTimeAllClick()
{
    reportwidgets::wholePeriodChanged(period);
}

void TFormExcel::chkboxLocatTimeClick()
{
    reportwidgets::localTimeChanged(period);
}

// Gathers the options, asks for a file and exports. The exchange is the one chosen in this window,
// which may differ from the active one.
void TFormExcel::btnExcelClick()
{
    historyexport::Options options;
    options.exchange = comboxBirza->currentText();
    for (int i = 0; i < chklistboxAllPair->count(); ++i)
        if (chklistboxAllPair->item(i)->checkState() == Qt::Checked)
            options.pairs << chklistboxAllPair->item(i)->text();
    options.withFees = chkboxVisibleKomissiyaBirzi->isChecked();
    options.manualOrders = chkboxManualTradeOrders->isChecked();
    options.onlySold = chkboxOnlySellYes->isChecked();
    // One button of the group is always checked, since "все" is ticked at construction and radio
    // buttons of one parent exclude each other. "stoploss" at index 2 gives the Kind with the
    // value 2.
    for (int i = 0; i < typePositionItems.size(); ++i)
        if (typePositionItems[i]->isChecked())
            options.kind = static_cast<historyexport::Kind>(i);
    options.wholePeriod = period.chkboxTimeAll->isChecked();
    options.localTime = period.chkboxLocatTime->isChecked();
    options.start = reportwidgets::dateTimeOf(period.DateTimeNachalo->dateTime());
    options.end = reportwidgets::dateTimeOf(period.DateTimeConec->dateTime());
    // With no pair ticked the export only shows its box: nothing to ask a file for.
    if (!options.pairs.isEmpty()) {
        // An empty path means that the user cancelled: nothing is exported and no box appears.
        options.target = chooseExportFile();
        if (options.target.isEmpty())
            return;
    }
    // Stays false unless the export reports that a program opened the file; the message at the end
    // depends on it.
    bool opened = false;
    const QString file = historyexport::exportHistory(options, &opened);
    if (file.isEmpty())
        return;
    const QString saved = QStringLiteral("Файл сохранен: ") + QDir::toNativeSeparators(file);
    if (opened)
        uiBridge().messageBox(saved, QStringLiteral("Выгрузка"), UiBridge::Icon::Information);
    else
        uiBridge().messageBox(saved + QStringLiteral("\r\nНет программы для просмотра таблиц: откройте файл вручную"),
                              QStringLiteral("Выгрузка"), UiBridge::Icon::Warning);
}

QString TFormExcel::chooseExportFile()
{
    // The reports folder of the program folder is offered first; it is made when missing.
    const QString folder = services::programFolder() + QStringLiteral("reports");
    QDir().mkpath(folder);
    // The time is written with a hyphen because Windows allows no colon in file names.
    const QString name = QStringLiteral("История торгов %1 %2.xlsx")
                             .arg(comboxBirza->currentText(),
                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm")));
    QString path = settingskit::dialogs().saveFileName(this, QStringLiteral("Сохранить выгрузку"),
                                                       folder + u'/' + name,
                                                       QStringLiteral("Книга Excel (*.xlsx)"));
    // "report" becomes "report.xlsx" and "report.csv" becomes "report.csv.xlsx", while
    // "report.XLSX" stays as typed.
    if (!path.isEmpty() && QFileInfo(path).suffix().compare(u"xlsx", Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".xlsx");
    return path;
}

void TFormExcel::btnShowChartClick()
{
    if (m_chart)
        settingskit::showOver(m_chart, this, Qt::NonModal);
}

// When the window is already open, show() changes nothing and raise() brings it to the front, so
// the choices made in it are kept.
void openFormExcel(TFormExcel& window)
{
    if (!ExcelInstalled()) {
        uiBridge().messageBox(QStringLiteral("Отсутствует Excel\r\nУстановите Microsoft Office"),
                              QStringLiteral("Ошибка"), UiBridge::Icon::Error);
        return;
    }
    window.show();
    window.raise();
}
