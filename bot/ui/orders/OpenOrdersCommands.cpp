#include "ui/orders/OpenOrdersCommands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <exception>
#include <memory>
#include <mutex>

#include "database/DatabaseError.h"
#include "services/Globals.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowCommand.h"
#include "trading/openorders/BuyOrderCancel.h"
#include "ui/OffGuiWork.h"
#include "ui/main/CheckBoxMessageDialog.h"
#include "ui/main/HomeForm.h"
#include "ui/orders/ManualStopLossAddForm.h"
#include "ui/orders/OpenOrdersGridView.h"
#include "ui/settings/HourglassCursor.h"
#include "ui/startup/InitializationWindow.h"

namespace {

namespace gc = gridcommands;
using Icon = UiBridge::Icon;

std::mutex g_hooksMutex;
OpenOrdersCommands::EditSellDialog g_editSell;
OpenOrdersCommands::EditStopLossDialog g_editStopLoss;
gc::SaleConfirm g_saleQuestion;

template <typename T> T hook(const T& value)
{
    std::lock_guard lock(g_hooksMutex);
    return value;
}

void notInstalled()
{
    uiBridge().messageBox(QStringLiteral("Окно редактирования ордера недоступно"), QStringLiteral("Ошибка"),
                          Icon::Error);
}

// The sale's confirmation: "Да"/"Нет", the freeze box ticked, and the order-book analysis box, not yet available.
gc::SaleAnswer askSale(const gc::SaleQuestion& question, QWidget* parent)
{
    // The analysis box stands under the freeze box: beside it, the freeze box's caption ran under it.
    const int top = question.withDescription ? 140 : 100;
    constexpr int AnalysisRow = 30; // the freeze box's height
    const UiBridge::CheckBoxLayout layout{.height = (question.withDescription ? 190 : 150) + AnalysisRow,
                                          .checkTop = top,
                                          .checked = true,
                                          .buttons = BoxButtons::YesNo};
    CheckBoxMessageDialog dialog(question.text, QStringLiteral("Уточнение"), QMessageBox::Question,
                                 {QStringLiteral("Да"), QStringLiteral("Нет")},
                                 QStringLiteral("Заморозить валютную пару после продажи"), layout, parent);
    dialog.setObjectName(QStringLiteral("MarketSaleQuestion"));
    auto* analysis = new QCheckBox(QStringLiteral("Анализ стакана перед продажей (скоро)"), &dialog);
    analysis->setObjectName(QStringLiteral("chkboxAnalysis"));
    analysis->setEnabled(false);
    analysis->adjustSize();
    analysis->move(8, top + AnalysisRow);
    dialog.exec();
    const UiBridge::CheckedAnswer answer = dialog.answer();
    return {answer.answer == UiBridge::Answer::Yes, answer.checked};
}

} // namespace

OpenOrdersCommands::OpenOrdersCommands(THomeForm& home) : QObject(&home), m_home(home)
{
    QMenu* menu = home.PopupMenuStopLoss;
    for (int i = 0; i < gc::PreparedItemCount; ++i) {
        QAction* action = menu->addAction(gc::FormCaptions[static_cast<std::size_t>(i)].toString());
        action->setObjectName(gc::ItemNames[static_cast<std::size_t>(i)].toString());
        m_items[static_cast<std::size_t>(i)] = action;
    }
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QStringLiteral("N1"));
    m_update = menu->addAction(gc::UpdateCaption.toString());
    m_update->setObjectName(QStringLiteral("UpdateOpenOrders"));

    connect(m_items[gc::StopLossid1], &QAction::triggered, this, [this] { StopLossid1Click(); });
    connect(m_items[gc::ID1], &QAction::triggered, this, [this] { ID1Click(); });
    connect(m_items[gc::ID2], &QAction::triggered, this, [this] { ID2Click(); });
    connect(m_items[gc::N9], &QAction::triggered, this, [this] { N9Click(); });
    connect(m_items[gc::G1], &QAction::triggered, this, [this] { G1Click(); });
    connect(m_items[gc::B1], &QAction::triggered, this, [this] { B1Click(); });
    connect(m_update, &QAction::triggered, this, [this] {
        if (!m_running)
            UpdateOpenOrdersClick();
    });
    connect(home.DBGridOpenOrder, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            DBGridOpenOrderCellClick(index.row());
    });
}

void OpenOrdersCommands::setEditSellDialog(EditSellDialog dialog)
{
    std::lock_guard lock(g_hooksMutex);
    g_editSell = std::move(dialog);
}

void OpenOrdersCommands::setEditStopLossDialog(EditStopLossDialog dialog)
{
    std::lock_guard lock(g_hooksMutex);
    g_editStopLoss = std::move(dialog);
}

void OpenOrdersCommands::setSaleQuestion(gc::SaleConfirm question)
{
    std::lock_guard lock(g_hooksMutex);
    g_saleQuestion = std::move(question);
}

void OpenOrdersCommands::DBGridOpenOrderCellClick(int row)
{
    const OpenOrdersGridModel& model = m_home.openOrdersGrid->model();
    if (row < 0 || row >= model.rowCount() || model.row(row)[openordersgrid::OrderId].isEmpty())
        return;
    const openordersgrid::Row& data = model.row(row);
    m_home.CurrentBookmarkOpenOrders = data[openordersgrid::OrderId].toUtf8();
    gc::Prepared prepared = gc::prepareRow(data, gc::readRowFacts(data, ActiveBirzaName.get()));
    for (int i = 0; i < gc::PreparedItemCount; ++i) {
        const gc::ItemState& state = prepared.items[static_cast<std::size_t>(i)];
        m_items[static_cast<std::size_t>(i)]->setText(state.caption);
        m_items[static_cast<std::size_t>(i)]->setEnabled(state.enabled);
    }
    // Only what the click made available changes; the other fields keep what an earlier click set.
    if (prepared.stopLossAdd) {
        m_prepared.stopLossAdd = prepared.stopLossAdd;
        if (m_stopLossAdd)
            m_stopLossAdd->setOpenerFields(*prepared.stopLossAdd);
    }
    if (prepared.cancel) {
        m_home.ManualCancelOrderID = prepared.cancel->orderId;
        m_home.ManualCancelOrderQuantity = prepared.cancel->quantity;
        m_home.ManualCancelOrderAmout = prepared.cancel->amount;
        m_home.ManualCancelOrderValPair1 = prepared.cancel->base;
        m_home.ManualCancelOrderValPair2 = prepared.cancel->quote;
    }
    if (prepared.editSell)
        m_prepared.editSell = prepared.editSell;
    if (prepared.sale) {
        m_home.ManualSellMarketOrderID = prepared.sale->orderId;
        m_home.ManualSellMarketValPair = prepared.sale->pair;
        m_home.ManualSellMarketQuantity = prepared.sale->quantity;
    }
    if (prepared.shortToLongPair)
        m_home.ManualValPairShortToLong = *prepared.shortToLongPair;
    if (prepared.editStopLoss)
        m_prepared.editStopLoss = prepared.editStopLoss;
}

bool OpenOrdersCommands::unprepared(gc::Item which) const
{
    return m_items[which]->text() == gc::FormCaptions[which];
}

void OpenOrdersCommands::runCommand(const std::function<void()>& command)
{
    // The program's exit waits for the command to end, booked.
    const uiwork::Working working;
    // What a command could not handle ends here, in the log and a box, never out of the menu's slot.
    services::runWindowCommand(m_running, CountRepeatAPI, [&] {
        try {
            command();
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("ОШИБКА! Команда открытых ордеров не выполнена. %1"), {databaseErrorText(error)});
            uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                                  QStringLiteral("Ошибка"), Icon::Error);
        }
    });
    // A refresh another window asked while this command waited for the exchange runs now, as a command of its own.
    if (!m_running && m_refreshWaiting) {
        m_refreshWaiting = false;
        runCommand([this] { refresh(); });
    }
}

template <typename Work>
auto OpenOrdersCommands::offGui(Work&& work)
{
    m_offGui = true;
    struct Done
    {
        bool& offGui;
        ~Done() { offGui = false; }
    } done{m_offGui};
    return uiwork::busyOffGui(&m_home, std::forward<Work>(work));
}

void OpenOrdersCommands::reloadGridLogged()
{
    try {
        m_home.openOrdersGrid->LoadOpenOrdersGrid(ActiveBirzaName.get());
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {databaseErrorText(error)});
    }
}

void OpenOrdersCommands::StopLossid1Click()
{
    if (unprepared(gc::StopLossid1) || !m_prepared.stopLossAdd)
        return;
    runCommand([this] {
        if (m_stopLossAdd)
            m_stopLossAdd->exec();
        else
            notInstalled();
    });
}

void OpenOrdersCommands::ID2Click()
{
    showPrepared(gc::ID2, m_prepared.editSell, g_editSell);
}

void OpenOrdersCommands::B1Click()
{
    showPrepared(gc::B1, m_prepared.editStopLoss, g_editStopLoss);
}

template <typename Fields, typename Dialog>
void OpenOrdersCommands::showPrepared(gc::Item which, const std::optional<Fields>& fields, const Dialog& installed)
{
    if (unprepared(which) || !fields)
        return;
    runCommand([&] {
        const Dialog dialog = hook(installed);
        if (dialog)
            dialog(*fields);
        else
            notInstalled();
    });
}

void OpenOrdersCommands::ID1Click()
{
    if (unprepared(gc::ID1))
        return;
    runCommand([this] {
        const QString id = m_home.ManualCancelOrderID;
        const QString base = m_home.ManualCancelOrderValPair1;
        const QString quote = m_home.ManualCancelOrderValPair2;
        UiBridge& ui = uiBridge();
        if (!ui.askYesNo(QStringLiteral("Точно отменить ордер ") + id + QStringLiteral(" (") +
                             m_home.ManualCancelOrderQuantity + u' ' + base + QStringLiteral(" на сумму ") +
                             m_home.ManualCancelOrderAmout + u' ' + quote + QStringLiteral(") ?"),
                         QStringLiteral("Уточнение"), Icon::Question))
            return;
        bool cancelled = false;
        {
            settingskit::HourglassCursor cursor;
            const QString exchange = ActiveBirzaName.get();
            cancelled = offGui([&] { return GetManualOrderBuyLongCancel(id, base + u'/' + quote, exchange); });
        }
        if (cancelled)
            ui.messageBox(QStringLiteral("Ордер ") + id + QStringLiteral(" отменен"), QStringLiteral("Успех"),
                          Icon::Information);
        else
            ui.messageBox(QStringLiteral("Не удалось отменить ордер ") + id, QStringLiteral("Ошибка"), Icon::Error);
        reloadGridLogged();
    });
}

void OpenOrdersCommands::N9Click()
{
    if (unprepared(gc::N9))
        return;
    runCommand([this] {
        const gc::SaleFields sale{m_home.ManualSellMarketOrderID, m_home.ManualSellMarketValPair,
                                  m_home.ManualSellMarketQuantity};
        gc::SaleConfirm question = hook(g_saleQuestion);
        if (!question)
            question = [this](const gc::SaleQuestion& asked) { return askSale(asked, &m_home); };
        std::unique_ptr<settingskit::HourglassCursor> cursor;
        // The question is the window's own; the sale asks it from its thread.
        const auto confirm = [&](const gc::SaleQuestion& asked) {
            return uiwork::onGuiThread([&] {
                const gc::SaleAnswer answer = question(asked);
                if (answer.yes)
                    cursor = std::make_unique<settingskit::HourglassCursor>();
                return answer;
            });
        };
        // The sale ends with the refresh while stopped, which runs here once the sale's thread is done.
        bool refreshAfter = false;
        const QString exchange = ActiveBirzaName.get();
        offGui([&] {
            gc::runMarketSale(sale, exchange, confirm, [&] { refreshAfter = true; });
        });
        cursor.reset();
        if (refreshAfter)
            refresh();
    });
}

void OpenOrdersCommands::G1Click()
{
    if (m_items[gc::G1]->text() != gc::FormCaptions[gc::G1] || m_home.ManualValPairShortToLong.isEmpty())
        return;
    runCommand([this] { gc::runShortToLong(m_home.ManualValPairShortToLong, ActiveBirzaName.get()); });
}

void OpenOrdersCommands::UpdateOpenOrdersClick()
{
    // Asked while the command waits for the exchange (from another window), the refresh follows the command;
    // asked from inside a running command (a dialog's save), it is part of that command.
    if (m_offGui)
        m_refreshWaiting = true;
    else if (m_running)
        refresh();
    else
        runCommand([this] { refresh(); });
}

void OpenOrdersCommands::refresh()
{
    m_update->setEnabled(false);
    struct Enable
    {
        QAction* item;
        ~Enable() { item->setEnabled(true); }
    } enable{m_update};
    InitializationWindow window(QStringLiteral("Обновление данных"), 10, &m_home);
    window.setObjectName(QStringLiteral("UpdateOpenOrdersWindow"));
    window.show();
    // The requests run off the window's thread; the label and the grid are the window's own.
    const QString exchange = ActiveBirzaName.get();
    try {
        offGui([&] {
            gc::refreshOpenOrders(
                exchange,
                {.label = [&window](const QString& text) { uiwork::onGuiThread([&] { window.label->setText(text); }); },
                 .reloadGrid = [this] { uiwork::onGuiThread([this] { reloadGridLogged(); }); }});
        });
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {databaseErrorText(error)});
        uiBridge().messageBox(QStringLiteral("Не удалось обновить открытые ордера. Подробности смотрите в логе"),
                              QStringLiteral("Ошибка"), Icon::Error);
    }
}
