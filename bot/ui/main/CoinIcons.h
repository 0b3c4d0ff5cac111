#pragma once
// The coin icons: ImageListIcon (one 16x16 picture per entry of ArrayCriptovaluta, in its order), the owner drawing
// of every coin or pair drop-down list registered here, and the main window's balance icon ImgBalanceIco.
// GUI thread only (LoadImageListIcon from another thread is queued to it).

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>

class QComboBox;
class QLabel;

// Which icon an item of a coin or pair list shows: its coin (the text before "/") by its index in `coins`, the
// item's own row when the coin is not there; -1 (text only) when that index has no icon.
int coinIconIndex(const QString& itemText, int row, const QStringList& coins, int iconCount);

class CoinIcons
{
public:
    static CoinIcons& instance();

    // LoadImageListIcon: rebuilds the icons for ArrayCriptovaluta and switches the registered lists to owner
    // drawing ([core] IconEnable "true") or back to plain lists.
    void loadImageListIcon();
    // LoadIconBalance: the coin's picture in the balance label, shown when its file exists and icons are on.
    void loadIconBalance(const QString& coin);
    // A list that shows coins or pairs; it gets the current state at once.
    void registerComboBox(QComboBox* comboBox);
    void setBalanceIconLabel(QLabel* label);

    const QList<QPixmap>& ImageListIcon() const { return m_icons; }
    QStringList coins() const { return m_coins; }
    bool balanceIconShown() const;

private:
    void apply(QComboBox* comboBox) const;

    QList<QPixmap> m_icons;
    QStringList m_coins;
    bool m_ownerDrawn = false;
    QList<QPointer<QComboBox>> m_comboBoxes;
    QPointer<QLabel> m_balanceIcon;
};

// The owner drawing of a coin or pair list: the icon at the item's left edge + 2, the text from one item height + 3.
class CoinIconDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int ItemHeight = 18;
};

// Installs LoadImageListIcon as the exchange reference's hook (any thread; runs on the GUI thread).
void installCoinIconHook();
// The total-balance refresh's call; it has no effect.
inline void CheckBalanceIconLabel() {}
