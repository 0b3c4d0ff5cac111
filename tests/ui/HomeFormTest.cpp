/*
 * Checks the main window as a user finds it and as the program's threads feed it: its size,
 * controls, tabs, status bar, log views and order table. The data goes through process-wide
 * models: a test writes MainStatus, HomeForm.SG or WBLog(), turns the event loop where the view
 * follows on the next turn, and then reads the widgets of a THomeForm. ModelReset puts the shared
 * models back for the tests that change them, and tests that write settings use a program folder
 * of their own. The last tests cover the processor mask, the tooltip delay and Qt's translated
 * buttons.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <thread>

#include "ProgramFolderFixture.h"
#include "QtWarningCounter.h"
#include "RecordingUiBridge.h"
#include "WindowFit.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/LogViews.h"
#include "services/views/MainStatus.h"
#include "ui/CutLabel.h"
#include "ui/HintTimings.h"
#include "ui/QtTranslations.h"
#include "ui/main/HomeForm.h"
#include "ui/main/ModelFollower.h"
#include "ui/orders/OpenOrdersWorkTableModel.h"

namespace {

// One table row in the order of the columns, with the last two left empty. Only the id and the
// price vary; the tests also use it for a header row, by passing captions instead of values.
OpenOrdersWorkTable::Row orderRow(const QString& id, const QString& price)
{
    return {id,
            QStringLiteral("13.12.2026 10:00:00"),
            QStringLiteral("BTC_USDT"),
            QStringLiteral("buy"),
            price,
            QStringLiteral("0.5"),
            QStringLiteral("100"),
            QString(),
            QString()};
}

// Leaves the shared models as a fresh program has them.
struct ModelReset
{
    // The tests declare this before their form. Locals go in reverse order, so the form is
    // destroyed first and does not follow the reset.
    ~ModelReset()
    {
        HomeForm.SG.setRows({});
        MainStatus.set(MainStatusTexts{});
    }
};

} // namespace

TEST(HomeForm, HasCaptionClientSizeAndIsCentred)
{
    THomeForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvex v1.0"));
    EXPECT_EQ(form.objectName(), QStringLiteral("HomeForm"));
    // The designed size, wider where the command buttons' captions need it.
    EXPECT_EQ(form.size(), QSize(1022, 665).expandedTo(form.minimumSizeHint()));
    // availableGeometry leaves out task bars and the like, so the centre can lie off the middle of
    // the full screen.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Centres are whole pixels, and an odd size or a frame can shift them; up to 2 pixels, across
    // and down together, are allowed.
    EXPECT_LE((form.frameGeometry().center() - screenCentre).manhattanLength(), 2);
}

TEST(HomeForm, HasEveryControlByNameWithItsCaptionAndHint)
{
    THomeForm form;
    struct Control
    {
        // An empty caption or hint in this table means that it is not compared, not that the
        // control must have none.
        const char* name;
        QString caption;
        QString hint;
    };
    const Control controls[] = {
        {"btnStart", {}, QStringLiteral("Запустить")},
        {"btnStop", {}, QStringLiteral("Остановить")},
        {"btnSettings", {}, {}},
        {"BitBtnSeveralPair", {}, {}},
        {"BitBtnBuyOrder", {}, {}},
        {"BitBtnShortOrdersNotNuy", {}, {}},
        {"BitBtnOrdersMinimalLimits", {}, {}},
        {"BitBtnHistoryBalance", {}, {}},
        {"btnCurrentPrice", {}, {}},
        {"lblNewVersion", QStringLiteral("доступна новая версия"), QStringLiteral("Нажите для скачивания")},
        {"ProgressBarNewVersion", {}, {}},
        {"Panel1", {}, {}},
        {"lblMyBalanceAll", {}, {}},
        {"ImgBalanceIco", {}, {}},
        {"GlobalPage", {}, {}},
        {"DBGridOpenOrder", {}, {}},
        {"STNoOpenOrders", QStringLiteral("Ордеров нет :("), {}},
        {"comboxSortOpenOrders", {}, {}},
        {"ImgSortAZ", {}, QStringLiteral("упорядочить по возрастанию")},
        {"ImgSortZA", {}, QStringLiteral("упорядочить по убыванию")},
        {"PopupMenuStopLoss", {}, {}},
        {"SG", {}, {}},
        {"WBLog", {}, {}},
        {"WBLogPump", {}, {}},
        {"chkboxAutoScroll", QStringLiteral("Автоматическая прокрутка лога"), {}},
        {"chkboxAutoScrollPump", QStringLiteral("Автоматическая прокрутка лога"), {}},
        {"btnLog", QStringLiteral("лог файлы"), {}},
        {"PopMenuLog", {}, {}},
        {"Panel3", {}, {}},
        {"lblSpeedValPair", QStringLiteral("Время обработки: "), {}},
        {"lblSpeedDynamicPrice", {}, {}},
        {"lblInCountOrdersLimit", {}, {}},
        {"RECurrentPriceSellValPair", {}, {}},
        {"RECurrentOrdersCount", {}, {}},
        {"STTimeServer", QStringLiteral("Время биржи:"), {}},
        {"STTimeHome", QStringLiteral("Время бота:"), {}},
        {"StatusBar", {}, {}},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        // Searches by object name, so a renamed object fails here even if the member pointer still
        // works.
        auto* widget = form.findChild<QWidget*>(QString::fromLatin1(control.name));
        ASSERT_NE(widget, nullptr);
        if (!control.caption.isEmpty()) {
            QString caption;
            // Captions are read from labels and buttons. For another kind of widget the text stays
            // empty, so an entry with a caption for one would fail.
            if (auto* label = qobject_cast<QLabel*>(widget))
                caption = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                caption = button->text();
            EXPECT_EQ(caption, control.caption);
        }
        if (!control.hint.isEmpty()) {
            EXPECT_EQ(widget->toolTip(), control.hint);
        }
    }
    // The form is not shown, so isHidden is asked: it tells which controls the form itself has
    // hidden.
    EXPECT_FALSE(form.btnStart->isHidden());
    EXPECT_TRUE(form.btnStop->isHidden());
    EXPECT_TRUE(form.lblNewVersion->isHidden());
    EXPECT_TRUE(form.lblSpeedDynamicPrice->isHidden());
    EXPECT_TRUE(form.SG->isHidden());
    // The timers are given their second at construction but must not run yet; a form that was
    // merely built does no periodic work.
    for (QTimer* timer : {form.TimerCheckMonitoring, form.TimerWBLog, form.TimerWBLogPump}) {
        EXPECT_EQ(timer->interval(), 1000);
        EXPECT_FALSE(timer->isActive());
    }
}

TEST(HomeForm, HasThreeTabsWithTheLogActive)
{
    THomeForm form;
    ASSERT_EQ(form.GlobalPage->count(), 3);
    const QStringList captions{QStringLiteral("Открытые ордера"), QStringLiteral("Лог (основной)"),
                               QStringLiteral("Лог (Pump)")};
    const QStringList names{QStringLiteral("SheetOpenOrders"), QStringLiteral("SheetLog"),
                            QStringLiteral("SheetLogPump")};
    for (int tab = 0; tab < 3; ++tab) {
        // The caption and the page's name are checked by index, so swapped pages are noticed as
        // well as changed texts.
        EXPECT_EQ(form.GlobalPage->tabText(tab), captions[tab]);
        EXPECT_EQ(form.GlobalPage->widget(tab)->objectName(), names[tab]);
    }
    EXPECT_EQ(form.GlobalPage->currentWidget(), form.SheetLog);
}

TEST(HomeForm, StatusBarHasEightPanelsWithTheirWidthsAndTexts)
{
    ModelReset reset;
    // Panel texts come from the shared model, so it is emptied before the form reads it; an
    // earlier test may have left something there.
    MainStatus.set(MainStatusTexts{});
    THomeForm form;
    // Least widths, compared with "at least": a panel may be wider where its text or the layout
    // needs it.
    const int widths[] = {60, 100, 350, 50, 200, 60, 100, 50};
    // Panel 1 shows the count of running bots once there is one: its bare caption beside "Остановлен" read as a
    // connection.
    const QStringList texts{QStringLiteral("  Остановлен"),
                            QString(),
                            QStringLiteral("Статус резервной копии"),
                            QStringLiteral("Ping"),
                            QStringLiteral("Записей в БД"),
                            QStringLiteral("Память"),
                            QStringLiteral("Web сервер: OFF"),
                            QStringLiteral("Время работы")};
    for (int panel = 0; panel < 8; ++panel) {
        SCOPED_TRACE(panel);
        EXPECT_GE(form.StatusPanels[panel]->width(), widths[panel]);
        EXPECT_EQ(form.StatusPanels[panel]->text(), texts[panel]);
    }
}

// Whatever its status texts, the window keeps its size and each panel its place: a text that fits its panel shows
// whole, a longer one is drawn cut with "…" and shows whole in the tooltip. The panels never lie over each other.
TEST(HomeForm, StatusPanelsCutLongTextsWithoutWideningTheWindow)
{
    ModelReset reset;
    MainStatus.set(MainStatusTexts{});
    THomeForm form;
    form.show();
    // Lets the layout settle before the places are noted; every later geometry is compared with
    // these.
    QCoreApplication::processEvents();
    const QRect given = form.geometry();
    QRect places[8];
    for (int panel = 0; panel < 8; ++panel)
        places[panel] = form.StatusPanels[panel]->geometry();
    // Panel 0 has no text here because it is made from the run state and not from the model. The
    // others hold long but realistic values.
    const QString usual[] = {QString(),
                             QStringLiteral("Онлайн: 999"),
                             QStringLiteral("Cоздана резервная копия backup_16.12.2026_23.59.59.zip"),
                             QStringLiteral("40 ms"),
                             QStringLiteral("123456 | 123456 | 512,5 Mb"),
                             QStringLiteral("212,4 Mb"),
                             QStringLiteral("Web сервер: OFF"),
                             QStringLiteral("5 д. 23 ч. 59 мин. 59 сек.")};
    // The label is sent a tooltip event first, so that it can bring its tooltip up to date, and
    // then the text is read.
    const auto tooltip = [](QLabel& label) {
        QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label.mapToGlobal(QPoint(1, 1)));
        QCoreApplication::sendEvent(&label, &help);
        return label.toolTip();
    };
    // The first round uses the usual texts as they are. The second adds a phrase twelve times,
    // which makes panels 1 to 7 too long for their places.
    for (const QString& more : {QString(), QStringLiteral(" и ещё текст").repeated(12)}) {
        SCOPED_TRACE(more.isEmpty() ? "usual texts" : "longer texts");
        MainStatus.write([&](MainStatusTexts& status) {
            for (int panel = 1; panel < 8; ++panel)
                status.panels[std::size_t(panel)] = usual[panel] + more;
        });
        QCoreApplication::processEvents();
        for (const bool running : {false, true}) {
            BotRunning = running;
            // BotRunning is a bare flag here, so the panel is redrawn by hand after the change.
            form.StatusBarDrawPanel();
            QCoreApplication::processEvents();
            for (int panel = 0; panel < 8; ++panel) {
                SCOPED_TRACE(testing::Message() << "panel " << panel << (running ? " running" : " stopped"));
                auto* label = static_cast<ui::CutLabel*>(form.StatusPanels[panel]);
                const QString whole = panel == 0
                                          ? (running ? QStringLiteral("  OFFLINE") : QStringLiteral("  Остановлен"))
                                          : usual[panel] + more;
                EXPECT_EQ(label->text(), whole);
                EXPECT_EQ(label->geometry(), places[panel]);
                EXPECT_GE(label->width(), THomeForm::StatusPanelWidths[panel]);
                // Holds for whole and cut texts alike: what is drawn stays within the panel's
                // contents.
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->shownText()), label->contentsRect().width());
                // The expectation follows from measuring the whole text. If it fits, it must
                // belong to the usual texts or to panel 0, and no second line may appear in the
                // tooltip. If not, the drawn text ends in "…" and the tooltip ends with the whole
                // text on a line of its own.
                if (label->fontMetrics().horizontalAdvance(whole) <= label->contentsRect().width()) {
                    EXPECT_TRUE(more.isEmpty() || panel == 0);
                    EXPECT_EQ(label->shownText(), whole);
                    // The panel's own hint alone: a whole text needs no tooltip.
                    EXPECT_FALSE(tooltip(*label).contains(u'\n')) << tooltip(*label).toStdString();
                } else {
                    EXPECT_TRUE(label->shownText().endsWith(u'…')) << label->shownText().toStdString();
                    EXPECT_TRUE(tooltip(*label).endsWith(u'\n' + whole)) << tooltip(*label).toStdString();
                }
                // A label's geometry is relative to its parent, so it is mapped into the form
                // before being compared with the form's rectangle.
                const QRect place(label->mapTo(&form, QPoint(0, 0)), label->size());
                EXPECT_TRUE(form.rect().contains(place)) << place.x() << "+" << place.width();
                // Starting at panel + 1 compares each pair once and keeps a panel from being
                // compared with itself.
                for (int other = panel + 1; other < 8; ++other)
                    EXPECT_FALSE(label->geometry().intersects(form.StatusPanels[other]->geometry()))
                        << "over panel " << other;
            }
        }
        BotRunning = false;
        // Checked once per length of text, after both run states: neither may have resized or
        // moved the window.
        EXPECT_EQ(form.geometry(), given);
    }
    MainStatus.set(MainStatusTexts{});
}

TEST(HomeForm, LogBrowserOpensNoMenuOnARightClick)
{
    THomeForm form;
    form.show();
    form.GlobalPage->setCurrentWidget(form.SheetLog);
    EXPECT_EQ(form.WBLog->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(form.WBLogPump->contextMenuPolicy(), Qt::NoContextMenu);
    // In a scroll area the viewport receives the mouse, not the browser around it.
    QWidget* target = form.WBLog->viewport();
    QTest::mouseClick(target, Qt::RightButton, {}, target->rect().center());
    // A simulated click sends just the press and the release. The context menu request normally
    // comes from the platform, so it is sent separately.
    QContextMenuEvent event(QContextMenuEvent::Mouse, target->rect().center(),
                            target->mapToGlobal(target->rect().center()));
    QApplication::sendEvent(target, &event);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(HomeForm, LogBrowserShowsItsViewModelAndFollowsTheCheckBox)
{
    THomeForm form;
    // Lowered first, to show that navigateBlank is what marks the document as loaded.
    WBLog().setDocumentLoaded(false);
    WBLog().navigateBlank();
    EXPECT_TRUE(WBLog().documentLoaded());
    WBLog().rewrite({QStringLiteral("строка лога")});
    // Read right after the rewrite with no turn of the event loop: the browser follows its model
    // at once, unlike the status texts.
    EXPECT_TRUE(form.WBLog->toPlainText().contains(QStringLiteral("строка лога")));
    // Unticked first, so that both steps are real changes; a box that is already ticked sends no
    // signal when ticked again.
    form.chkboxAutoScroll->setChecked(false);
    EXPECT_FALSE(WBLog().autoScroll());
    form.chkboxAutoScroll->setChecked(true);
    EXPECT_TRUE(WBLog().autoScroll());
}

// The day log's colours are bare hex digits: the view shows them as colours and Qt says nothing about them.
TEST(HomeForm, LogBrowserShowsTheDayLogsBareHexColoursWithoutWarnings)
{
    THomeForm form;
    // Placed before the rewrite, since it can only count warnings given while it exists.
    testsupport::QtWarningCounter warnings;
    WBLog().setDocumentLoaded(true);
    // Three ways to write a colour, bare hex, hex with "#" and a name, and in the last line a
    // color="1234" outside any tag, which is ordinary text and must not be changed.
    WBLog().rewrite({QStringLiteral("<font color=\"BB0004\" size=\"2\" face=\"Arial\">ОШИБКА! строка</font><br>"),
                     QStringLiteral("<font color=\"#00aa00\">уже с решёткой</font><br>"),
                     QStringLiteral("<font color=\"red\">по имени</font> color=\"1234\"<br>")});
    const QTextDocument* document = form.WBLog->document();
    const auto colourOf = [&](const QString& word) {
        const QTextCursor found = document->find(word);
        // A word that is not found gives an invalid colour, which equals none of those expected,
        // so a lost line fails too.
        return found.isNull() ? QColor() : found.charFormat().foreground().color();
    };
    // BB0004 is red 0xBB, green 0x00 and blue 0x04: the digits must reach the view as that colour
    // without their "#".
    EXPECT_EQ(colourOf(QStringLiteral("ОШИБКА")), QColor(0xBB, 0x00, 0x04));
    EXPECT_EQ(colourOf(QStringLiteral("решёткой")), QColor(0x00, 0xAA, 0x00));
    EXPECT_EQ(colourOf(QStringLiteral("имени")), QColor(Qt::red));
    EXPECT_TRUE(form.WBLog->toPlainText().contains(QStringLiteral("color=\"1234\"")));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join(u'\n').toStdString();
    // The colours are adapted for the view alone; the model still holds the text as it was
    // written.
    EXPECT_TRUE(WBLog().html().contains(QStringLiteral("color=\"BB0004\""))) << "the model keeps the day log's text";
}

// Gives a test its own program folder, so the settings it reads and writes start empty and do not
// reach the next test. Used by the heartbeat test and by others further down that touch settings
// or files.
class HomeFormHeartbeat : public ProgramFolderTest
{
};

TEST_F(HomeFormHeartbeat, WritesLastCheckOnlyWhileTheStartupWindowIsHidden)
{
    RecordingUiBridge bridge;
    THomeForm form;
    bridge.setStartupWindowVisible(true);
    form.TimerCheckMonitoringTimer();
    // The default passed is empty, so an empty result means that the key was not written.
    EXPECT_TRUE(GetConfValue(conf::section::monitoring, conf::key::LastCheck, u"").isEmpty());
    bridge.setStartupWindowVisible(false);
    form.TimerCheckMonitoringTimer();
    EXPECT_FALSE(GetConfValue(conf::section::monitoring, conf::key::LastCheck, u"").isEmpty());
}

TEST(HomeForm, ShowsTheStatusTextsThreadsWriteWithOneUpdatePerTurn)
{
    ModelReset reset;
    THomeForm form;
    // The follower may already have updated during construction, so the count is compared with
    // this value and not with zero.
    const auto before = form.statusFollower().updates();
    std::thread worker([] {
        for (int i = 0; i < 1000; ++i)
            MainStatus.write([i](MainStatusTexts& status) {
                status.panels[1] = QString::number(i);
                status.lblMyBalanceAll = QStringLiteral("0.5 BTC");
                status.lblNewVersionVisible = true;
                status.lblNewVersion = QStringLiteral("1.2.3");
            });
    });
    // The worker is finished before any event is processed, so all 1000 writes meet one pending
    // update. The follower must then do a single round, and panel 1 shows the last number, 999,
    // with none of those between.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.statusFollower().updates(), before + 1);
    EXPECT_EQ(form.StatusPanels[1]->text(), QStringLiteral("999"));
    EXPECT_EQ(form.lblMyBalanceAll->text(), QStringLiteral("0.5 BTC"));
    EXPECT_FALSE(form.lblNewVersion->isHidden());
    EXPECT_EQ(form.lblNewVersion->text(), QStringLiteral("1.2.3"));
}

// The new-version notice, a balance and a backup's status all showing: the window still fits a small laptop's
// screen, and the update's two-line texts show on two lines.
TEST(HomeForm, FitsASmallScreenWithTheNewVersionNoticeAndTheBalance)
{
    ModelReset reset;
    THomeForm form;
    form.show();
    MainStatus.write([](MainStatusTexts& status) {
        status.lblNewVersionVisible = true;
        status.lblNewVersion = QStringLiteral("доступна новая версия 10.20.30");
        status.lblMyBalanceAll = QStringLiteral("12345.67890123 USDT");
        status.panels[2] = QStringLiteral("Cоздана резервная копия backup_17.12.2026_09.10.11.zip");
        status.panels[7] = QStringLiteral("12 дн. 23:59:59");
    });
    // The balance is waited for as a sign that this write has arrived; the other texts of the same
    // write come with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.lblMyBalanceAll->text() == QStringLiteral("12345.67890123 USDT"); }));
    EXPECT_FALSE(form.lblNewVersion->isHidden());
    // minimumSizeHint and not the current width: it is the least the layout would accept, and a
    // text that widened it would force the window off a small screen.
    EXPECT_LE(form.minimumSizeHint().width(), uitest::FitScreenWidth);

    MainStatus.write([](MainStatusTexts& status) {
        // The updater's texts separate their lines with a carriage return. The label has to show
        // it as a newline, as the comparison below expects.
        status.lblNewVersion = QStringLiteral("Загрузка") + QChar(u'\r') + QStringLiteral("новой версии");
        status.ProgressBarNewVersionVisible = true;
    });
    // isVisible can be used here because the form is shown; it needs the bar and all its parents
    // to be visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ProgressBarNewVersion->isVisible(); }));
    EXPECT_EQ(form.lblNewVersion->text(), QStringLiteral("Загрузка\nновой версии"));
    EXPECT_LE(form.minimumSizeHint().width(), uitest::FitScreenWidth);
}

// The version text comes from the remote service: markup in it is shown as characters, never followed.
TEST(HomeForm, TheNewVersionLabelShowsMarkupAsPlainText)
{
    ModelReset reset;
    THomeForm form;
    const QString markup = QStringLiteral("<a href=\"https://example.org\"><img src=\"x\">1.2.4</a>");
    MainStatus.write([&](MainStatusTexts& status) {
        status.lblNewVersionVisible = true;
        status.lblNewVersion = markup;
    });
    QCoreApplication::processEvents();
    // The text alone would be the same in a label that renders markup, since text() returns what
    // was set. The PlainText format is what keeps the tags as characters.
    EXPECT_EQ(form.lblNewVersion->text(), markup);
    EXPECT_EQ(form.lblNewVersion->textFormat(), Qt::PlainText);
    // A second barrier beside the format: even a label that recognised a link would not open it by
    // itself.
    EXPECT_FALSE(form.lblNewVersion->openExternalLinks());
}

TEST(OpenOrdersWorkTableModel, GivesDisplayTextsRawValuesAndTheHeader)
{
    ModelReset reset;
    OpenOrdersWorkTable table;
    // Row 0 of the table holds the captions. The model serves it as the header and not as data, so
    // two table rows give one model row.
    OpenOrdersWorkTable::Row header;
    header[OpenOrdersWorkTable::OrderId] = QStringLiteral("Ордер ID");
    table.setRows({header, orderRow(QStringLiteral("42"), QStringLiteral("0.00012"))});
    OpenOrdersWorkTableModel model(table);
    ASSERT_EQ(model.rowCount(), 1);
    ASSERT_EQ(model.columnCount(), 9);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Ордер ID"));
    const QModelIndex price = model.index(0, OpenOrdersWorkTable::Price);
    EXPECT_EQ(model.data(price, Qt::DisplayRole).toString(), QStringLiteral("0.00012"));
    // Qt::UserRole carries the value for sorting and calculation: a price that reads as a number
    // comes as a double, other texts come as they are.
    EXPECT_DOUBLE_EQ(model.data(price, Qt::UserRole).toDouble(), 0.00012);
    EXPECT_EQ(model.data(model.index(0, OpenOrdersWorkTable::Pair), Qt::UserRole).toString(),
              QStringLiteral("BTC_USDT"));

    // Table row 2 does not exist yet, so this write extends the table. It becomes model row 1, one
    // less because of the header.
    table.setRow(2, orderRow(QStringLiteral("43"), QStringLiteral("x")));
    EXPECT_EQ(model.rowCount(), 1); // followed on the next turn, not at the write
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 2);
    // "x" is no number, so the raw value falls back to the text instead of turning into 0.
    EXPECT_EQ(model.data(model.index(1, OpenOrdersWorkTable::Price), Qt::UserRole).toString(), QStringLiteral("x"));
}

TEST_F(HomeFormHeartbeat, NewVersionLabelUnderlinesOnHoverOnlyWithoutAutoUpdate)
{
    THomeForm form;
    for (const QString& autoUpdate : {QStringLiteral("true"), QStringLiteral("false")}) {
        SCOPED_TRACE(autoUpdate.toStdString());
        SetConfValue(conf::section::core, conf::key::AutoUpdate, autoUpdate);
        // The hover is simulated with bare events, so the result does not depend on where the
        // mouse pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(form.lblNewVersion, &enter);
        // The underline marks a label that can be clicked for the download, so it appears with
        // AutoUpdate "false" and not with "true". The bold font stays in both cases.
        EXPECT_EQ(form.lblNewVersion->font().underline(), autoUpdate == QStringLiteral("false"));
        EXPECT_TRUE(form.lblNewVersion->font().bold());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(form.lblNewVersion, &leave);
        // Leaving clears the underline whatever the setting says; in the "true" round there was
        // none to clear.
        EXPECT_FALSE(form.lblNewVersion->font().underline());
        EXPECT_TRUE(form.lblNewVersion->font().bold());
    }
}

TEST_F(HomeFormHeartbeat, ALeftClickOnTheNewVersionLabelRunsItsClick)
{
    RecordingUiBridge bridge;
    THomeForm form;
    // With automatic updates on, a click answers with a message box, which the recording bridge
    // can catch.
    SetConfValue(conf::section::core, conf::key::AutoUpdate, u"true");
    const QPointF at(2, 2);
    // The right button goes first, so the still empty call list shows that its release does
    // nothing.
    QMouseEvent right(QEvent::MouseButtonRelease, at, at, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.lblNewVersion, &right);
    EXPECT_TRUE(bridge.calls().isEmpty());
    QMouseEvent left(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.lblNewVersion, &left);
    ASSERT_EQ(bridge.calls().size(), 1);
    // Compares the beginning alone, so the rest of the message can be reworded freely.
    EXPECT_TRUE(bridge.calls()[0].startsWith(u"messageBox|Информация|В настройке бота установлено автообновление"));
}

TEST_F(HomeFormHeartbeat, ScreenshotWithOrdersAndStatusIsNotBlank)
{
    ModelReset reset;
    THomeForm form;
    // The first of the three rows serves as the header, which is why the model reports 2 rows at
    // the end.
    HomeForm.SG.setRows({orderRow(QStringLiteral("ID"), QStringLiteral("Цена")),
                         orderRow(QStringLiteral("1"), QStringLiteral("0.1")),
                         orderRow(QStringLiteral("2"), QStringLiteral("0.2"))});
    MainStatus.write([](MainStatusTexts& status) {
        status.panels[0] = QStringLiteral("ONLINE");
        status.STTimeHome = QStringLiteral("Время бота: 10:00:00");
    });
    form.show();
    // The grid is hidden after construction, so it is shown by hand for the picture.
    form.SG->show();
    QCoreApplication::processEvents();
    const QImage image = form.grab().toImage();
    // The picture goes into the test's own program folder.
    const QString path = folder() + QStringLiteral("HomeForm.png");
    ASSERT_TRUE(image.save(path, "PNG"));
    QSet<QRgb> colours;
    // Every seventh pixel in both directions is enough to tell a drawn window from a blank one and
    // keeps the loop short.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    // A blank picture would give one colour. More than three calls for text, grid and background
    // without fixing any particular look.
    EXPECT_GT(colours.size(), 3);
    EXPECT_EQ(form.SG->model()->rowCount(), 2);
}

TEST(HomeFormAffinity, PinsToProcessorsTwoAndFourOnlyWhenBothExist)
{
    // 0x14 is binary 10100, that is bits 2 and 4, with processors counted from 0. A machine with 4
    // has numbers 0 to 3 and lacks number 4, so the mask is 0; with 5 the highest number is 4 and
    // the mask is given.
    const std::pair<int, unsigned long> cases[] = {{2, 0}, {4, 0}, {5, 0x14}, {8, 0x14}};
    for (const auto& [processors, mask] : cases) {
        SCOPED_TRACE(processors);
        EXPECT_EQ(homeFormAffinityMask(processors), mask);
    }
}

TEST(HintTimings, HintsAppearAfterTheShortPause)
{
    ui::installHintTimings(*qApp);
    // The delay is in milliseconds and is asked of the application's style, where Qt looks it up
    // before it shows a tooltip.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 100);
}

// Qt's standard buttons speak Russian once the program installed Qt's translations; a caption it sets stays.
TEST(QtTranslations, StandardButtonsAndDialogsSpeakRussian)
{
    // An assertion, because without the translation files each caption below would fail for the
    // same reason.
    ASSERT_TRUE(ui::installQtTranslations()) << "qt6-translations-l10n is not installed";
    EXPECT_TRUE(ui::installQtTranslations()) << "a second call keeps the first";
    QMessageBox box(QMessageBox::Question, QStringLiteral("Уточнение"), QStringLiteral("Выйти?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // A button with a caption of the program's own; the translation must leave it alone.
    QPushButton* own = box.addButton(QStringLiteral("Закрыть"), QMessageBox::RejectRole);
    box.show();
    QCoreApplication::processEvents();
    // Qt may put an "&" into a caption to mark its shortcut letter. It is taken out, so that the
    // word alone is compared.
    const auto shown = [](QAbstractButton* button) { return button->text().remove(u'&'); };
    EXPECT_EQ(shown(box.button(QMessageBox::Yes)), QStringLiteral("Да"));
    EXPECT_EQ(shown(box.button(QMessageBox::No)), QStringLiteral("Нет"));
    EXPECT_EQ(shown(box.button(QMessageBox::Cancel)), QStringLiteral("Отмена"));
    EXPECT_EQ(own->text(), QStringLiteral("Закрыть"));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Close);
    // This "Закрыть" is Qt's translation of its standard Close button, whereas the one above was
    // set by the test.
    EXPECT_EQ(shown(buttons.button(QDialogButtonBox::Close)), QStringLiteral("Закрыть"));
    EXPECT_EQ(shown(buttons.button(QDialogButtonBox::Ok)), QStringLiteral("OK"));
    box.hide();
}
