#pragma once
// A program folder of its own (BotPath too, so the day logs go there), the clock frozen, no waits between resends,
// the test CA trusted and a clean request-error state; everything restored at the end.

#include "ProgramFolderFixture.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

class HttpTest : public ProgramFolderTest
{
protected:
    HttpTest();
    ~HttpTest() override;

    void setConf(QStringView section, QStringView key, QStringView value);

    // Texts of the day's main and pump log lines in the order of writing (date and tags removed, entities decoded).
    QStringList logLines() const;
    QStringList pumpLogLines() const;
    // How many main log lines contain the text.
    int logCount(const QString& text) const;

    void writeProxyList(const QByteArray& bytes);
    QByteArray readProxyList() const;
    bool proxyListExists() const;
};
