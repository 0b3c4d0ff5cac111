// Ostrelle: switches the active exchange in TRADEBD.FDB of the program folder while bot is not running.
// No command-line options.

#include <QApplication>

#include "ExchangeSwitch.h"
#include "ExchangeSwitchForm.h"
#include "database/fb/Environment.h"
#include "ui/WindowPlacement.h"

int main(int argc, char* argv[])
{
    fb::prepareEnvironment(); // the same engine lock folder as bot, before any database call
    int status = 0;
    {
        QApplication application(argc, argv);
        ui::keepWindowsOnScreen(application);
        ostrelle::ExchangeSwitch exchangeSwitch;
        ostrelle::TFormHome home(exchangeSwitch);
        if (const std::optional<int> failed = home.FormShow()) {
            status = *failed;
        } else {
            home.show();
            status = application.exec();
        }
    }
    fb::shutdownEngine();
    return status;
}
