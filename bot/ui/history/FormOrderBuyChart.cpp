/*
 * Draws an exchange's running profit in one quote currency and copies the total when the chart is
 * clicked. Showing the window resets the period and fills the exchange list; ChartValutaFill then
 * fills the currencies and decides whether the chart or the "нет ордеров" labels are seen. The
 * change handlers end in redraw, which checks the selection and hands it to ChartProfitGenerate,
 * where the engine's points become the line, the axis ranges and the title. Profit links drawing
 * and clicking: a successful drawing sets it, and showing or closing the window empties it.
 */
#include "ui/history/FormOrderBuyChart.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "database/upkeep/Schema.h"
#include "services/Globals.h"
#include "services/views/Colours.h"
#include "services/views/UiBridge.h"
#include "trading/history/ProfitChart.h"
#include "ui/WindowPlacement.h"
#include "ui/history/ReportWidgets.h"
#include "ui/settings/HourglassCursor.h"

namespace {

// A pixelSize of 0 keeps the widget's default font size.
QLabel* maroonLabel(QWidget* parent, const char* name, const QString& text, int pixelSize = 0)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
    label->setPalette(palette);
    return label;
}

} // namespace

TFormOrderBuyChart::TFormOrderBuyChart(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormOrderBuyChart"));
    setWindowTitle(QStringLiteral("График"));
    ui::closeOnEscape(*this);

    comboxBirza = new QComboBox(this);
    comboxBirza->setObjectName(QStringLiteral("comboxBirza"));
    comboxValuta = new QComboBox(this);
    comboxValuta->setObjectName(QStringLiteral("comboxValuta"));
    // Both lists are filled as the window shows, after its first layout: each combo takes the width of its longest
    // name, which the row, squeezed to its least, would otherwise cut.
    for (QComboBox* combo : {comboxBirza, comboxValuta}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    lblNoOrders = maroonLabel(this, "lblNoOrders", QStringLiteral("нет ордеров"));
    lblNoOrders->hide();

    period = reportwidgets::periodGroup(this);
    auto* periodLayout = new QHBoxLayout(period.GBTime);
    // The casts give the braced list one element type; pointers to different widget classes would
    // not deduce a common one.
    for (QWidget* w : {static_cast<QWidget*>(period.lblNachalo), static_cast<QWidget*>(period.DateTimeNachalo),
                       static_cast<QWidget*>(period.lblConec), static_cast<QWidget*>(period.DateTimeConec),
                       static_cast<QWidget*>(period.chkboxTimeAll), static_cast<QWidget*>(period.chkboxLocatTime)})
        periodLayout->addWidget(w);

    chart = new QChart;
    chart->setTitle(QStringLiteral("Профит"));
    chart->legend()->hide();
    series = new QLineSeries(chart);
    QPen pen(QColor::fromRgb(colours::colourRgb(u"4227072")));
    pen.setWidth(2);
    series->setPen(pen);
    chart->addSeries(series);
    axisX = new QValueAxis(chart);
    axisY = new QValueAxis(chart);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    // A series can be attached only to axes its chart already holds, so both axes and the series
    // are added first.
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    OrderHistoryChart = new QChartView(chart, this);
    OrderHistoryChart->setObjectName(QStringLiteral("OrderHistoryChart"));
    OrderHistoryChart->setRubberBand(QChartView::NoRubberBand);
    OrderHistoryChart->setRenderHint(QPainter::Antialiasing);
    // QChartView is a scroll area, so mouse events reach its viewport rather than the view itself;
    // the filter has to sit there for eventFilter to see the click.
    OrderHistoryChart->viewport()->installEventFilter(this);
    lblNoOrdersView = maroonLabel(this, "lblNoOrdersView", QStringLiteral("Нет ордеров"), 19);
    lblNoOrdersView->setAlignment(Qt::AlignCenter);
    lblNoOrdersView->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Биржа"), this));
    top->addWidget(comboxBirza);
    top->addWidget(new QLabel(QStringLiteral("Валюта"), this));
    top->addWidget(comboxValuta);
    top->addWidget(lblNoOrders);
    top->addWidget(period.GBTime, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // The chart and the "Нет ордеров" label have the same stretch and take the same space, since
    // ChartValutaFill shows one and hides the other.
    layout->addWidget(OrderHistoryChart, 1);
    layout->addWidget(lblNoOrdersView, 1);
    resize(900, 560);

    // activated fires on the user's choice and not when code fills a list or sets its index, so
    // filling the combos draws nothing. dateTimeChanged and toggled also fire on changes made by
    // code, which is why FormShow has to mind its order.
    connect(comboxBirza, &QComboBox::activated, this, [this] { comboxBirzaChange(); });
    connect(comboxValuta, &QComboBox::activated, this, [this] { comboxValutaChange(); });
    connect(period.DateTimeNachalo, &QDateTimeEdit::dateTimeChanged, this, [this] { DateTimeNachaloChange(); });
    connect(period.DateTimeConec, &QDateTimeEdit::dateTimeChanged, this, [this] { DateTimeConecChange(); });
    connect(period.chkboxTimeAll, &QCheckBox::toggled, this, [this] { chkboxTimeAllClick(); });
    connect(period.chkboxLocatTime, &QCheckBox::toggled, this, [this] { chkboxLocatTimeClick(); });
}

TFormOrderBuyChart::~TFormOrderBuyChart() = default;

void TFormOrderBuyChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance on restoring a minimised
    // window; running FormShow then would throw away the user's exchange, currency and period.
    if (!event->spontaneous())
        FormShow();
}

void TFormOrderBuyChart::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

bool TFormOrderBuyChart::eventFilter(QObject* watched, QEvent* event)
{
    // The release of any mouse button counts as a click. The event is still passed on, so the
    // chart view handles it as usual.
    if (watched == OrderHistoryChart->viewport() && event->type() == QEvent::MouseButtonRelease)
        OrderHistoryChartClick();
    return QWidget::eventFilter(watched, event);
}

void TFormOrderBuyChart::FormShow()
{
    // The edits are set before the exchange list exists, so their change handlers draw nothing yet.
    comboxBirza->clear();
    period.chkboxTimeAll->setChecked(true);
    Profit.clear();
    period.DateTimeNachalo->setDateTime(reportwidgets::monthStart());
    period.DateTimeConec->setDateTime(reportwidgets::monthEnd());
    comboxBirza->addItems(schema::exchangeNames());
    // An active exchange that is not in the list gives findText -1, which leaves no selection and
    // an empty text, and redraw then returns at once.
    comboxBirza->setCurrentIndex(comboxBirza->findText(ActiveBirzaName.get()));
    ChartValutaFill(comboxBirza->currentText());
    period.chkboxLocatTime->setChecked(false);
    // Setting the combos from code raised no activated signal, so the first drawing has to be
    // asked for here.
    redraw();
}

void TFormOrderBuyChart::FormClose()
{
    Profit.clear();
}

void TFormOrderBuyChart::redraw()
{
    // isHidden tells whether the combo itself was hidden by ChartValutaFill, whatever the state of
    // the window around it. Returning early leaves the last drawing untouched.
    if (comboxBirza->currentText().isEmpty() || comboxValuta->currentText().isEmpty() || comboxValuta->isHidden())
        return;
    ChartProfitGenerate(comboxValuta->currentText(), comboxBirza->currentText(), period.chkboxTimeAll->isChecked(),
                        period.DateTimeNachalo->dateTime(), period.DateTimeConec->dateTime(),
                        period.chkboxLocatTime->isChecked());
}

void TFormOrderBuyChart::comboxBirzaChange()
{
    ChartValutaFill(comboxBirza->currentText());
    redraw();
}

void TFormOrderBuyChart::comboxValutaChange()
{
    redraw();
}

void TFormOrderBuyChart::DateTimeNachaloChange()
{
    redraw();
}

void TFormOrderBuyChart::DateTimeConecChange()
{
    redraw();
}

void TFormOrderBuyChart::chkboxTimeAllClick()
{
    // Ticking "весь период" while local time is on unticks the local-time box, and that box's own
    // toggled handler restores the caption before the redraw below.
    reportwidgets::wholePeriodChanged(period);
    redraw();
}

void TFormOrderBuyChart::chkboxLocatTimeClick()
{
    reportwidgets::localTimeChanged(period);
    redraw();
}

void TFormOrderBuyChart::OrderHistoryChartClick()
{
    if (Profit.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Clearing first makes the read-back a real test: Profit is not empty here, so empty text
    // afterwards means the write failed. Without it, older clipboard text could pass for success.
    clipboard->clear();
    clipboard->setText(Profit);
    if (!clipboard->text().isEmpty())
        uiBridge().messageBox(QStringLiteral("Профит скопирован в буфер обмена"), QStringLiteral("Профит скопирован"),
                              UiBridge::Icon::Information);
    else
        uiBridge().messageBox(QStringLiteral("Ошибка доступа к буферу обмена, попробуйте еще раз"),
                              QStringLiteral("Ошибка"), UiBridge::Icon::Error);
}

// Refills the currencies for the exchange and selects the first. With none, the combo and the
// chart are hidden and both labels shown; the hidden combo is also what stops redraw. It does not
// draw, so callers follow it with redraw.
void TFormOrderBuyChart::ChartValutaFill(const QString& exchange)
{
    const QStringList currencies = GetValutaChart(exchange);
    comboxValuta->clear();
    const bool any = !currencies.isEmpty();
    if (any) {
        comboxValuta->addItems(currencies);
        comboxValuta->setCurrentIndex(0);
    }
    comboxValuta->setVisible(any);
    lblNoOrders->setVisible(!any);
    lblNoOrdersView->setVisible(!any);
    OrderHistoryChart->setVisible(any);
}

void TFormOrderBuyChart::ChartProfitGenerate(const QString& currency, const QString& exchange, bool wholePeriod,
                                             const QDateTime& start, const QDateTime& end, bool localTime)
{
    // The named object keeps the hourglass until the method returns, by either exit.
    const settingskit::HourglassCursor wait;
    series->clear();
    // The leading :: calls the engine's free function; without it the name would resolve to this
    // method.
    const std::optional<ProfitChartData> data = ::ChartProfitGenerate(
        currency, exchange, wholePeriod, reportwidgets::dateTimeOf(start), reportwidgets::dateTimeOf(end), localTime);
    if (!data)
        return;
    series->replace(data->points);
    // Starting from 0 keeps the zero line in view, and starting right at 1 keeps the X axis from
    // having no width. Points (1, -5) and (40, 12) give X 0 to 40 and Y -5 to 12; with profits of
    // 3 and 12, Y still starts at 0.
    double low = 0;
    double high = 0;
    double right = 1;
    for (const QPointF& point : data->points) {
        low = std::min(low, point.y());
        high = std::max(high, point.y());
        right = std::max(right, point.x());
    }
    axisX->setRange(0, right);
    // If every profit is 0, low and high are both 0 and the range becomes 0 to 1 instead of an
    // empty one. applyNiceNumbers then rounds this range, so it has to come after setRange.
    axisY->setRange(low, high > low ? high : low + 1);
    axisY->applyNiceNumbers();
    axisY->setTitleText(data->leftTitle);
    axisX->setTitleText(data->bottomTitle);
    // The chart shows its title as rich text: the line break becomes <br>, the texts are escaped.
    chart->setTitle(data->title.toHtmlEscaped().replace(u'\r', QStringLiteral("<br>")));
    Profit = data->Profit;
}
