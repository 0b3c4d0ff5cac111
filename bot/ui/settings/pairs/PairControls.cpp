#include "ui/settings/pairs/PairControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "positions/SoldOrders.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "settings/pairs/EditValPairFly.h"
#include "ui/settings/Controls.h"

namespace settingskit {

void showLastOrderBuy(QLabel* text, QLineEdit* priceBuyHigh, const QString& pair, const QString& exchange)
{
    if (pair.isEmpty()) {
        text->hide();
        return;
    }
    const flyeditor::LastOrderBuyRead read = flyeditor::readLastOrderBuy(pair, exchange);
    if (!read.ok)
        return;
    if (!read.found) {
        text->hide();
        return;
    }
    const flyeditor::LastOrderBuy& buy = *read.found;
    text->setToolTip(buy.hint);
    text->setText(buy.caption);
    text->show();
    priceBuyHigh->setToolTip(positions::GetDifferenceLastOrderBuy(priceBuyHigh->toolTip(), buy.price, pair, exchange));
}

void trailingStopClick(const TrailingStopControls& c)
{
    const QString common = GetConfValue(conf::section::core, conf::key::ProcentFirstTrailingStop, u"0.2");
    const bool own = common == u"0";
    std::vector<QWidget*> governed{c.porog, c.lblPorog, c.shortToLong};
    if (c.emulation)
        governed.push_back(c.emulation);
    if (c.box->isChecked()) {
        enable(governed, true);
        c.lblFirst->show();
        c.lblFirst->setEnabled(true);
        for (QWidget* w : {static_cast<QWidget*>(c.first), static_cast<QWidget*>(c.stFirst)}) {
            w->setVisible(own);
            w->setEnabled(own);
        }
        c.info->setVisible(!own);
        if (!own) {
            c.info->setEnabled(true);
            c.info->setText(QStringLiteral("общий ") + common + QStringLiteral(" %"));
        }
        return;
    }
    c.porog->clear();
    enable(governed, false);
    c.shortToLong->setChecked(false);
    if (own)
        enable({c.lblFirst, c.first, c.stFirst, c.info}, false);
}

bool ownFirstTrailingPercent()
{
    return GetConfValue(conf::section::core, conf::key::ProcentFirstTrailingStop, u"0.2") == u"0";
}

} // namespace settingskit
