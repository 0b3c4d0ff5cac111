#pragma once
// The two clearing buttons of the settings window: "обнулить БД" (every user table but the API keys, the exchange
// list and, at the user's word, the pair settings; then the exchange's lists and open orders again) and "очистить
// БД" (the removable price history). The statements are database/upkeep/DatabaseClearing.h. GUI thread only.

namespace settingunit {

void btnClaerBDClick();
void btnClearDynamicPriceClick();

} // namespace settingunit
