#pragma once

// Stops every running recorder process of the five pump bands ("pump0_100", "pump0_100_now",
// "pump0_100_price", … "pump400_500_price").
void KillPumpProcesses();
