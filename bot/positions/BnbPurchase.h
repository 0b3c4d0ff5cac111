#pragma once
// The automatic BNB purchase: while fees are paid in BNB the bot keeps BNB on the balance by buying it at market
// whenever the BNB balance has fallen to the configured rest ([autobuyBNB] in conf.conf). The trading thread, which
// it blocks while it retries; the market-order flag it sets belongs to that thread.

// Does nothing unless the purchase is on and the BNB balance is known and at or below the rest. A rest or an amount
// of 0 or less (or no number) is logged at every call; so is a pair without a stored buy price, which buys nothing.
void AutoBuyBNB();
