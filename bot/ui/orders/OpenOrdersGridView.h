#pragma once
// The open-orders tab of the main window: the grid DBGridOpenOrder over the active exchange's OPENORDERS, the
// "Ордеров нет :(" text, the sort list and images, the sizes of SG and the right button of the grid.
// GUI thread, except requestReload, which any thread may call.

#include <QAbstractTableModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>

#include "trading/openorders/OpenOrdersGrid.h"

class THomeForm;

// The rows of the grid with the colour and font of each, taken at the reload.
class OpenOrdersGridModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<openordersgrid::Row> rows, const openordersgrid::LookSettings& settings);
    void clear();
    const openordersgrid::Row& row(int index) const { return m_rows.at(index); }
    // The row of `orderId`, or -1.
    int rowOfOrder(const QString& orderId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<openordersgrid::Row> m_rows;
    QList<openordersgrid::RowLook> m_looks;
};

class OpenOrdersGrid final : public QObject
{
public:
    // Takes over the tab's widgets of `home` (already built).
    explicit OpenOrdersGrid(THomeForm& home);

    // Reloads the grid from OPENORDERS of `exchange`, only while "Открытые ордера" is the active tab; the current row
    // (else the row clicked last) and the scroll stay. A read that fails twice empties the grid and throws. The tab
    // also reloads by itself a moment after any change of OPENORDERS made in this program.
    void LoadOpenOrdersGrid(const QString& exchange);
    // Any thread: one queued reload however many arrive before it runs; its failure is logged. `onlyWhenEmpty`:
    // the reload runs only if the grid shows no rows then (unless another request without it joined).
    void requestReload(const QString& exchange, bool onlyWhenEmpty = false);

    void InitOpenOrdersSortCombo();
    void CenterNoOpenOrdersText();
    void SetHomeFormGridColumns();

    // Handlers.
    void comboxSortOpenOrdersChange(int index);
    void ImgSortAZClick();
    void ImgSortZAClick();
    void GlobalPageChange();
    void FormResize();

    OpenOrdersGridModel& model() { return *m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A reload from a handler: its failure is logged with the line `line` (+ the message when `withMessage`).
    void reloadLogged(bool withMessage);
    void runQueuedReload();
    // A reload when OPENORDERS changed since the last one, or one read was not shown (and the tab shows).
    void followOrders();
    // Draws rows read, keeping the current row and the scroll.
    void showRows(QList<openordersgrid::Row> rows, const openordersgrid::LookSettings& looks);
    bool openOrdersTabActive() const;

    THomeForm& m_home;
    OpenOrdersGridModel* m_model = nullptr;
    std::mutex m_queueMutex;
    QString m_queuedExchange;           // under m_queueMutex
    bool m_reloadQueued = false;        // under m_queueMutex
    bool m_queuedOnlyWhenEmpty = false; // under m_queueMutex
    QStringList m_orderColumns;
    std::uint64_t m_loadedGeneration = 0; // the write generation the rows shown were read at
    bool m_reloadOwed = false;            // a read was not shown, or a reload was put off: the follow reads again
};
