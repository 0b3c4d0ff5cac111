#include "ui/main/CoinIcons.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QThread>

#include "exchanges/PairTables.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace {

bool iconsEnabled()
{
    return GetConfValue(conf::section::core, conf::key::IconEnable, u"true") == u"true";
}

QString iconPath(const QString& coin)
{
    return BotPath.get() + QStringLiteral("icons/") + coin + QStringLiteral(".png");
}

} // namespace

int coinIconIndex(const QString& itemText, int row, const QStringList& coins, int iconCount)
{
    const QString coin = itemText.section(u'/', 0, 0);
    int index = int(coins.indexOf(coin));
    if (index < 0)
        index = row;
    return index >= 0 && index < iconCount ? index : -1;
}

CoinIcons& CoinIcons::instance()
{
    static CoinIcons icons;
    return icons;
}

bool CoinIcons::balanceIconShown() const
{
    return m_balanceIcon && !m_balanceIcon->isHidden();
}

void CoinIcons::loadImageListIcon()
{
    m_ownerDrawn = iconsEnabled();
    if (m_ownerDrawn) {
        m_coins = ArrayCriptovaluta.get();
        m_icons.clear();
        for (const QString& coin : std::as_const(m_coins)) {
            QString path = iconPath(coin);
            if (!QFileInfo::exists(path))
                path = iconPath(QStringLiteral("NO_ICON"));
            QImage image(path, "PNG");
            m_icons.append(QPixmap::fromImage(image.isNull() ? image : image.scaled(16, 16)));
        }
    }
    for (const QPointer<QComboBox>& comboBox : std::as_const(m_comboBoxes))
        if (comboBox)
            apply(comboBox);
}

void CoinIcons::loadIconBalance(const QString& coin)
{
    if (!m_balanceIcon)
        return;
    const QString path = iconPath(coin);
    if (!iconsEnabled() || !QFileInfo::exists(path)) {
        m_balanceIcon->hide();
        return;
    }
    m_balanceIcon->setPixmap(QPixmap(path, "PNG").scaled(16, 16));
    m_balanceIcon->show();
}

void CoinIcons::registerComboBox(QComboBox* comboBox)
{
    m_comboBoxes.append(comboBox);
    apply(comboBox);
}

void CoinIcons::setBalanceIconLabel(QLabel* label)
{
    m_balanceIcon = label;
}

void CoinIcons::apply(QComboBox* comboBox) const
{
    const bool ownerDrawn = m_ownerDrawn && dynamic_cast<CoinIconDelegate*>(comboBox->itemDelegate()) == nullptr;
    if (ownerDrawn)
        comboBox->setItemDelegate(new CoinIconDelegate(comboBox));
    else if (!m_ownerDrawn && dynamic_cast<CoinIconDelegate*>(comboBox->itemDelegate()))
        comboBox->setItemDelegate(new QStyledItemDelegate(comboBox));
}

void CoinIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CoinIcons& icons = CoinIcons::instance();
    const QString text = index.data(Qt::DisplayRole).toString();
    const int icon = icons.balanceIconShown()
                         ? coinIconIndex(text, index.row(), icons.coins(), int(icons.ImageListIcon().size()))
                         : -1;
    if (icon < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    const QRect rect = option.rect;
    const QPixmap& pixmap = icons.ImageListIcon().at(icon);
    painter->drawPixmap(rect.left() + 2, rect.top() + (rect.height() - pixmap.height()) / 2, pixmap);
    const QRect textRect(rect.left() + ItemHeight + 3, rect.top(), rect.width() - ItemHeight - 3, rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

QSize CoinIconDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(ItemHeight);
    return size;
}

void installCoinIconHook()
{
    setLoadImageListIconHook([] {
        auto load = [] { CoinIcons::instance().loadImageListIcon(); };
        if (QThread::currentThread() == qApp->thread())
            load();
        else
            QMetaObject::invokeMethod(qApp, load, Qt::QueuedConnection);
    });
}
