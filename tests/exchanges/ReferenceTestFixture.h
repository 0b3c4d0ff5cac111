#pragma once
// A program folder with the whole schema, a fake exchange of one dialect with the endpoint table pointed at it,
// waits instant, the API key and secret of the fake's account, the exchange clock at the fake's time, and every
// reference list, counter and hook of the exchange restored at the end.

#include "FakeExchange.h"
#include "TempDatabase.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <memory>

class ReferenceTest : public DatabaseTest
{
protected:
    ReferenceTest();
    ~ReferenceTest() override;

    // Starts the fake of this dialect (one per test) and makes its exchange the active one.
    testsupport::FakeExchange& startFake(testsupport::ExchangeDialect dialect);
    // The next `times` answers of the endpoint are this body with status 200.
    void answerNext(const std::string& path, const std::string& body, int times = 1);

    // The first column of a table's rows, in stored order.
    QStringList column(const QString& sql);
    QStringList logLines() const;
    int logCount(const QString& text) const;

    static QString exchangeName(testsupport::ExchangeDialect dialect);

    std::unique_ptr<testsupport::FakeExchange> m_fake;
};
