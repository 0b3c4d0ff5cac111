// Velmora: edits the SOCKS proxy settings of bot ([proxy] of conf.conf and proxy.list in the program folder),
// tests a proxy against an exchange and finds proxies on public lists. No command-line options.

#include <QApplication>

#include "HomeForm.h"
#include "SmallForms.h"
#include "exchanges/Endpoints.h"
#include "ui/HintTimings.h"
#include "ui/QtTranslations.h"
#include "ui/WindowPlacement.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    ui::installHintTimings(application, 30000);
    ui::keepWindowsOnScreen(application);
    ui::installQtTranslations();
    InitBirzaURL(); // the exchange hosts of the proxy test, with the settings' override
    velmora::TFormPleaseWait pleaseWait;
    velmora::TFormActiveBirza activeBirza;
    velmora::TFormEdtProxyList edtProxyList;
    velmora::TFormHome home(pleaseWait, activeBirza, edtProxyList);
    home.show();
    return application.exec();
}
