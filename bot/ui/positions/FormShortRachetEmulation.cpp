/*
 * Shows a short's ladder as rows of labels whose figures come from shortcalc, fed by the
 * calculator window's fields plus this window's own ValPair and CountOrders. The opener sets those
 * two before showing, because showEvent runs FormShow, which fills the table and then decides
 * whether the link to the active short is visible. A click on that link arrives through the event
 * filter, writes price and deposit into the calculator's fields and fills again. A fill frees the
 * old rows, builds the new ones, fits and centres the window, and may end with a note about
 * negative profit.
 */
#include "ui/positions/FormShortRachetEmulation.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "database/accessors/ShortAccessors.h"
#include "database/upkeep/Schema.h"
#include "positions/shorts/ShortEmulation.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/Colours.h"
#include "ui/WindowFit.h"
#include "ui/positions/FormShortEmulation.h"
#include "ui/settings/Controls.h"
#include "ui/settings/SettingsKit.h"

namespace {

// The rows a fill makes carry this property, so that the next fill finds and frees them.
constexpr const char* RowTag = "Tag";
constexpr int RowHeight = 15;

QColor priceColour(colours::Side side, const QString& birza)
{
    // Checked before the name becomes part of a settings key, so a name the schema doesn't know
    // gets black and no lookup.
    if (!schema::isExchangeName(birza))
        return Qt::black;
    // The exchange name is appended to the side's key, which gives each exchange its own buy and
    // sell colour.
    const QString key =
        (side == colours::Side::Buy ? conf::key::LogColorBuy : conf::key::LogColorSell).toString() + birza;
    return settingskit::colourOfStored(colours::colourSetting(key, colours::exchangeColourDefault(birza, side)));
}

// Row and header labels keep their fixed columns; where the font at hand is wider than the one the columns were
// made for, a text is set a point smaller until it fits instead of being clipped.
void fitFont(QLabel* label, int width)
{
    QFont font = label->font();
    // At width 100 the text must measure 98 pixels or less. The loop stops at 6 points even if the
    // text is still wider, so a 10 point row label shrinks four times at most. A font sized in
    // pixels reports -1 here and is left alone.
    while (font.pointSize() > 6 && QFontMetrics(font).horizontalAdvance(label->text()) > width - 2)
        font.setPointSize(font.pointSize() - 1);
    label->setFont(font);
}

// Builds one cell of the table. The parent owns it until the next fill deletes it by its tag.
QLabel* rowLabel(QWidget* parent, const QString& name, const QString& text, int left, int top, int width)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setProperty(RowTag, 1);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(10);
    l->setFont(font);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setGeometry(left, top, width, RowHeight);
    // Has to follow setFont and the text, since it measures both as they stand on the label.
    fitFont(l, width);
    // A child added to a parent that is already visible stays hidden until shown explicitly, as
    // happens when the link refills an open window.
    l->show();
    return l;
}

void setColour(QLabel* label, const QColor& colour)
{
    // Works on a copy of the palette, so the change takes effect only with setPalette. WindowText
    // is the role a QLabel draws its text in.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

// Only a reference to the calculator is kept, so the calculator must outlive this window.
TFormShortRachetEmulation::TFormShortRachetEmulation(TFormShortEmulation& calculator, QWidget* parent)
    : QDialog(parent), m_calculator(calculator)
{
    setObjectName(QStringLiteral("TFormShortRachetEmulation"));
    setWindowTitle(QStringLiteral("Расчет short"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The same height of 92 that a fill without rows sets again.
    setFixedSize(678, 92);

    lblInfoPriceLong = new QLabel(this);
    lblInfoPriceLong->setObjectName(QStringLiteral("lblInfoPriceLong"));
    lblInfoPriceLong->setGeometry(8, 2, 450, 34);
    lblInfoPriceLong->setWordWrap(true);
    lblInfoPriceLong->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold"));
    // Filled as the window shows: two lines.
    ui::holdCaptions(*lblInfoPriceLong, {QStringLiteral("Цены покупки и продажи рассчиты от\nцены ордера long")});

    STLoadShort = new QLabel(QStringLiteral("загрузить из активного short"), this);
    STLoadShort->setObjectName(QStringLiteral("STLoadShort"));
    STLoadShort->setGeometry(470, 4, 200, 18);
    STLoadShort->setToolTip(QStringLiteral("Загрузка цены ордера и депо из текущего активного ордера short"));
    STLoadShort->setCursor(Qt::PointingHandCursor);
    settingskit::installHoverStyle(STLoadShort, QStringLiteral("font-weight: bold; text-decoration: underline"),
                                   QString());
    // A QLabel has no clicked signal, so eventFilter turns the mouse release into the click.
    STLoadShort->installEventFilter(this);

    const struct
    {
        const char* text;
        int left, width;
    } headers[] = {{"Ордер (уровень)", 11, 100},
                   {"Количество на ордер", 114, 150},
                   {"Цена покупки", 262, 100},
                   {"Цена продажи", 369, 100},
                   {"Профит (примерный)", 469, 200}};
    for (const auto& h : headers) {
        auto* l = new QLabel(QString::fromUtf8(h.text), this);
        // The scroll box starts at x = 4 and rows are placed inside it, so a header needs 4 more
        // to line up: the first column is at 11 in the box and at 15 in the window. The positions
        // and widths of this table are repeated in ShortRachetEmulationFill and must change
        // together with it.
        l->setGeometry(h.left + 4, 40, h.width, 16);
        l->setAlignment(Qt::AlignHCenter);
        fitFont(l, h.width);
    }

    ScrollBoxViewPrice = new QScrollArea(this);
    ScrollBoxViewPrice->setObjectName(QStringLiteral("ScrollBoxViewPrice"));
    ScrollBoxViewPrice->setFrameShape(QFrame::NoFrame);
    ScrollBoxViewPrice->setGeometry(4, 58, 670, 30);
    ScrollBoxViewPrice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxViewPrice->setFocusPolicy(Qt::WheelFocus);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("ScrollBoxViewPriceRows"));
    m_rows->resize(650, 30);
    // The scroll area takes ownership of m_rows. It isn't set to resize its content, so each fill
    // has to give m_rows its height.
    ScrollBoxViewPrice->setWidget(m_rows);
    // Without tracking, moves are reported only while a button is held, and the filter gives the
    // box focus on a plain move.
    ScrollBoxViewPrice->viewport()->setMouseTracking(true);
    ScrollBoxViewPrice->viewport()->installEventFilter(this);
}

void TFormShortRachetEmulation::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormShortRachetEmulation::FormShow()
{
    const QString birza = ActiveBirzaName.get();
    ShortRachetEmulationFill(ValPair, CountOrders, birza);
    // Asked at every showing, because STLoadShortClick hides the link after use.
    STLoadShort->setVisible(GetExistOrderShort(ValPair, birza, false));
}

bool TFormShortRachetEmulation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == STLoadShort && event->type() == QEvent::MouseButtonRelease) {
        STLoadShortClick();
        return true;
    }
    if (watched == ScrollBoxViewPrice->viewport()) {
        if (event->type() == QEvent::MouseMove)
            ScrollBoxViewPrice->setFocus();
        if (event->type() == QEvent::Wheel) {
            // 20 pixels per wheel step, down or up.
            const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
            QScrollBar* bar = ScrollBoxViewPrice->verticalScrollBar();
            // One step up (120) lowers the value by 20, two steps down (-240) raise it by 40; the
            // bar keeps the result within its range. Returning true afterwards stops the scroll
            // area from scrolling a second time.
            bar->setValue(bar->value() - steps * 20);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormShortRachetEmulation::ShortRachetEmulationFill(const QString& pair, int countOrders, const QString& birza)
{
    // The previous fill's rows go first.
    for (QLabel* old : m_rows->findChildren<QLabel*>()) {
        // Deleted at once and not with deleteLater, because the new rows reuse names such as lbl0.
        // findChildren returned its own list, so deleting while walking it is fine.
        if (old->property(RowTag).toInt() == 1)
            delete old;
    }
    // Price, deposit and settings come from the calculator as typed; only the pair and the number
    // of levels are replaced by the arguments.
    shortcalc::Inputs in = m_calculator.inputs();
    in.pair = pair;
    in.countOrders = countOrders;
    const shortcalc::RachetTable table = shortcalc::ShortRachetEmulationFill(in, birza);
    lblInfoPriceLong->setText(table.infoPriceLong);

    const QColor buy = priceColour(colours::Side::Buy, birza);
    const QColor sell = priceColour(colours::Side::Sell, birza);
    // -1 means no rows; 0 couldn't, since it is a possible top of a row.
    int last = -1;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const shortcalc::RachetRow& r = table.rows[i];
        const QString n = QString::number(i);
        rowLabel(m_rows, QStringLiteral("lbl") + n, r.level, 11, r.top, 100);
        rowLabel(m_rows, QStringLiteral("lblQuantity") + n, r.quantity, 114, r.top, 150);
        setColour(rowLabel(m_rows, QStringLiteral("lblPriceBuy") + n, r.priceBuy, 262, r.top, 100), buy);
        setColour(rowLabel(m_rows, QStringLiteral("lblPriceSell") + n, r.priceSell, 369, r.top, 100), sell);
        rowLabel(m_rows, QStringLiteral("lblProfit") + n, r.profit, 469, r.top, 200);
        last = r.top;
    }
    if (last >= 0) {
        // Both heights are derived from the top of the last row. The content ends one row height
        // below it: a last top of 60 makes it 75 high.
        const shortcalc::RachetHeights heights = shortcalc::FitFormShortRachetEmulationHeight(last);
        m_rows->resize(650, last + RowHeight);
        ScrollBoxViewPrice->resize(ScrollBoxViewPrice->width(), heights.scrollBox);
        setFixedSize(width(), heights.client);
    } else {
        ScrollBoxViewPrice->resize(ScrollBoxViewPrice->width(), 30);
        setFixedSize(width(), 92);
    }

    // Centred in the work area of its screen.
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        // Taken after the resize and including the title bar. On a work area 1920 wide starting at
        // 0, a frame of 678 goes to x = 621.
        const QSize frame = frameGeometry().size();
        move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
    }

    // Comes last, so that the table is filled and placed before the box opens. It needs both a
    // negative profit in the table and the stored switch at true.
    if (table.negativeProfit && GetConfValue(conf::section::info, conf::key::EmulationShort, u"true") == u"true") {
        settingskit::rememberedBox(
            {.text = QStringLiteral("Кратность цены ") + pair +
                     QStringLiteral(" равна 1\rПри покупке все что не кратное отбрасывается, по этому некоторое "
                                    "количество крипты теряется и не входит в рассчет и остается на балансе из за "
                                    "этого профит ОТРИЦАТЕЛЬНЫЙ\rОбход данной особенности - увеличение депо как в long "
                                    "так и в short"),
             .caption = settingskit::CaptionInformation.toString(),
             .icon = UiBridge::Icon::Information,
             .section = conf::section::info,
             .key = conf::key::EmulationShort,
             .layout = {.height = 180, .checkTop = 130, .checked = false, .buttons = UiBridge::Buttons::Ok},
             .writeOn = UiBridge::Answer::Ok});
    }
}

void TFormShortRachetEmulation::STLoadShortClick()
{
    const QString birza = ActiveBirzaName.get();
    const QString idShort = GetIdShort(ValPair, birza);
    QString price;
    GetDataOrderShortCurrent(ValPair, idShort, birza, price, QStringLiteral("PRICE"));
    GetDataOrderShortCurrent(ValPair, idShort, birza, DepoLong, QStringLiteral("ORDERSELLS"));
    PriceOrderLong = price;
    // The fill reads the calculator's fields and not PriceOrderLong or DepoLong, so both fields
    // must be set before it runs or the table would keep the old figures.
    m_calculator.edtPriceLong->setText(price);
    m_calculator.edtDepoLong->setText(DepoLong);
    ShortRachetEmulationFill(ValPair, CountOrders, birza);
    STLoadShort->hide();
}
