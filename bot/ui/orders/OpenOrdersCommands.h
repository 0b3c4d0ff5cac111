#pragma once
// The popup menu PopupMenuStopLoss of the open-orders grid: a row click prepares its items, and each command acts
// only on what the last row click prepared. The commands run inside a window command (services/views/WindowCommand.h),
// one at a time. GUI thread only.

#include <QObject>
#include <QString>
#include <array>
#include <functional>

#include "trading/commands/GridCommands.h"

class QAction;
class THomeForm;
class TFormManualStopLossAdd;

class OpenOrdersCommands final : public QObject
{
public:
    // Fills the home window's popup menu and follows the grid's row clicks.
    explicit OpenOrdersCommands(THomeForm& home);

    // The manual stop-loss dialog shown by StopLossid1 (created with the windows).
    void setStopLossAddDialog(TFormManualStopLossAdd* dialog) { m_stopLossAdd = dialog; }

    // The dialogs of the later order-edit windows, shown modally with the fields the row click prepared. None
    // installed: the command says so in an error box.
    using EditSellDialog = std::function<void(const gridcommands::EditSellFields&)>;
    using EditStopLossDialog = std::function<void(const gridcommands::EditStopLossFields&)>;
    static void setEditSellDialog(EditSellDialog dialog);
    static void setEditStopLossDialog(EditStopLossDialog dialog);
    // The confirmation of the market sale; tests answer it instead of the dialog (empty restores the dialog).
    static void setSaleQuestion(gridcommands::SaleConfirm question);

    // The row click of DBGridOpenOrder (the model's row).
    void DBGridOpenOrderCellClick(int row);

    void StopLossid1Click();
    void ID1Click();
    void ID2Click();
    void N9Click();
    void G1Click();
    void B1Click();
    // The refresh; other windows run it as if clicked (inside a running command it becomes part of it; while a
    // command's request is out, it runs after that command).
    void UpdateOpenOrdersClick();

    QAction* item(gridcommands::Item which) const { return m_items[which]; }
    QAction* updateItem() const { return m_update; }
    bool running() const { return m_running; }

private:
    // Runs `command` unless another one runs, inside a window command scope.
    void runCommand(const std::function<void()>& command);
    // The item still bears its caption of the form: no row click prepared it.
    bool unprepared(gridcommands::Item which) const;
    void reloadGridLogged();
    // Shows the later dialog `installed` with the fields the row click prepared for `which`.
    template <typename Fields, typename Dialog>
    void showPrepared(gridcommands::Item which, const std::optional<Fields>& fields, const Dialog& installed);
    // The refresh's work, inside a running command.
    void refresh();
    // A command's request to the exchange, off the window's thread.
    template <typename Work>
    auto offGui(Work&& work);

    THomeForm& m_home;
    std::array<QAction*, gridcommands::PreparedItemCount> m_items{};
    QAction* m_update = nullptr;
    TFormManualStopLossAdd* m_stopLossAdd = nullptr;
    bool m_running = false;
    bool m_offGui = false;         // a command's request is out
    bool m_refreshWaiting = false; // a refresh asked meanwhile
    gridcommands::Prepared m_prepared;
};
