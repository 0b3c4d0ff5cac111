// The recorder scripts byte for byte, the band each pair goes to, the interpreter links, what another exchange and
// odd input get, and the interpreter check told to the user.

#include <gtest/gtest.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include "LogAssert.h"
#include "RecordingUiBridge.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "platform/RunProgram.h"
#include "pump/PumpScripts.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "trading/pumpstate/PumpBands.h"

namespace {

using pump::RecorderKind;
using testsupport::DayLog;
using testsupport::S;

// The expected script with its CRLF line ends. The stream file is passed as a finished Python
// literal with its quotes, while the address comes bare and is quoted here.
QByteArray script(const QByteArray& streamFileLiteral, const QByteArray& address)
{
    return "import websocket\r\n"
           "import sys\r\n"
           "def on_message(ws, message):\r\n"
           " pump = open(" +
           streamFileLiteral +
           ", \"a\")\r\n"
           " print(message, file = pump)\r\n"
           " pump.close()\r\n"
           "def on_error(ws, error):print(error)\r\n"
           "def on_close(ws):print(\"### WebSocket disconnect ###\")\r\n"
           "def on_open(ws):print(\"### WebSocket connect ###\")\r\n"
           "if __name__ == \"__main__\":\r\n"
           "    ws = websocket.WebSocketApp(\"" +
           address +
           "\",\r\n"
           "on_message = on_message,\r\n"
           "on_error = on_error,\r\n"
           "on_close = on_close)\r\n"
           "ws.on_open = on_open\r\n"
           "ws.run_forever()\r\n";
}

// A missing file reads as empty, so a script that was not written fails the comparison with the
// expected text.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const pump::Band& band(int index)
{
    return pump::bands()[static_cast<std::size_t>(index)];
}

// Starts with a "python" folder, because opening a file or making a link does not create its
// directory, and some tests put their own files there before the first call.
class PumpScripts : public DatabaseTest
{
protected:
    PumpScripts() { QDir(folder()).mkpath(QStringLiteral("python")); }

    // The pairs are inserted in list order, which decides their position and so their band. The
    // name goes into the SQL text as it is, so it must not hold a single quote.
    void monitor(const QStringList& pairs)
    {
        for (const QString& pair : pairs)
            database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('%1', "
                                 u"'0.01', 'BINANCE')")
                                   .arg(pair));
    }

    QStringList pythonFiles() const
    {
        // QDir::System also lists links whose target does not exist, which Qt would otherwise
        // leave out. Sorting makes the result independent of the directory's order.
        QStringList names = QDir(folder() + S(u"python")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    // Holds the opening quote only. The caller adds the file name and the closing quote, as in
    // pump0_100.txt".
    QByteArray quotedFolder() const { return '"' + (folder() + S(u"python/")).toUtf8(); }
};

TEST_F(PumpScripts, BandZeroGetsTheCandleAndTradeScriptsOfItsPairsInOrder)
{
    SetConfValue(u"core", u"PumpStreamHost", u"127.0.0.1:4443");
    SetConfValue(u"core", u"PumpPython", u"/usr/bin/python3");
    monitor({S(u"BTC/USDT"), S(u"ETH/BTC")});

    pump::PythonScriptPumpCreate(S(u"BINANCE"), S(u"@kline_3m"), {}, {});

    // BTC/USDT becomes btcusdt: lower case without the slash. Each symbol gets the suffix passed
    // in, and the streams are joined by '/' in the order of the rows.
    EXPECT_EQ(readAll(pump::recorderScriptPath(band(0), RecorderKind::Candle)),
              script(quotedFolder() + "pump0_100.txt\"",
                     "wss://127.0.0.1:4443/stream?streams=btcusdt@kline_3m/ethbtc@kline_3m"));
    // The trade script takes @aggTrade whatever suffix the call was given, here @kline_3m.
    EXPECT_EQ(readAll(pump::recorderScriptPath(band(0), RecorderKind::Trade)),
              script(quotedFolder() + "pump0_100_price.txt\"",
                     "wss://127.0.0.1:4443/stream?streams=btcusdt@aggTrade/ethbtc@aggTrade"));
    // Only band 0 has pairs: two scripts and two links to the interpreter.
    EXPECT_EQ(pythonFiles(),
              (QStringList{S(u"pump0_100"), S(u"pump0_100.py"), S(u"pump0_100_price"), S(u"pump0_100_price.py")}));
    for (const RecorderKind kind : {RecorderKind::Candle, RecorderKind::Trade}) {
        const QFileInfo link(pump::recorderLinkPath(band(0), kind));
        EXPECT_TRUE(link.isSymLink());
        EXPECT_EQ(link.symLinkTarget(), S(u"/usr/bin/python3"));
    }
}

TEST_F(PumpScripts, WithoutAPortTheStreamGoesToPort9443OfTheDefaultHost)
{
    monitor({S(u"BTC/USDT")});
    pump::PythonScriptPumpCreate(S(u"BINANCE"), S(u"@kline_1m"), {}, {});
    EXPECT_TRUE(readAll(pump::recorderScriptPath(band(0), RecorderKind::Candle))
                    .contains("\"wss://stream.binance.com:9443/stream?streams=btcusdt@kline_1m\","));
}

TEST_F(PumpScripts, PairsGoToTheBandOfTheirPosition)
{
    QStringList pairs;
    // 101 pairs, one more than a band holds: P000 to P099 fill band 0 and P100 is left for band 1.
    // The padding to three digits gives every symbol the same length.
    for (int i = 0; i < 101; ++i)
        pairs << S(u"P%1/USDT").arg(i, 3, 10, QLatin1Char('0'));
    monitor(pairs);
    pump::PythonScriptPumpCreate(S(u"BINANCE"), S(u"@kline_1m"), {}, {});

    const QByteArray first = readAll(pump::recorderScriptPath(band(0), RecorderKind::Candle));
    EXPECT_TRUE(first.contains("streams=p000usdt@kline_1m/p001usdt@kline_1m/"));
    // The closing quote right after p099usdt shows that the list of band 0 ends there.
    EXPECT_TRUE(first.contains("/p099usdt@kline_1m\","));
    EXPECT_FALSE(first.contains("p100usdt"));
    EXPECT_TRUE(
        readAll(pump::recorderScriptPath(band(1), RecorderKind::Trade)).contains("streams=p100usdt@aggTrade\","));
    // No pair reaches position 200, and a band without pairs gets no script.
    EXPECT_FALSE(QFile::exists(pump::recorderScriptPath(band(2), RecorderKind::Candle)));
}

TEST_F(PumpScripts, EveryRunRemovesTheOldCandleAndTradeFilesAndAnotherExchangeGetsNone)
{
    monitor({S(u"BTC/USDT")});
    for (const pump::Band& b : pump::bands()) {
        for (const RecorderKind kind : {RecorderKind::Candle, RecorderKind::Trade}) {
            // The temporary QFile creates an empty file and closes it at the end of the statement.
            QFile(pump::recorderScriptPath(b, kind)).open(QIODevice::WriteOnly);
            QFile(pump::recorderStreamPath(b, kind)).open(QIODevice::WriteOnly);
            QFile::link(S(u"/bin/true"), pump::recorderLinkPath(b, kind));
        }
    }
    // The now recorder's file is the control: the clean-up covers the candle and trade files only,
    // so this one must survive all three calls below.
    QFile(pump::recorderStreamPath(band(0), RecorderKind::Now)).open(QIODevice::WriteOnly);

    pump::PythonScriptPumpCreate(S(u"EXMO"), S(u"@kline_1m"), {}, {});
    EXPECT_EQ(pythonFiles(), QStringList{S(u"pump0_100_now.txt")});

    // The now script of another exchange, or of a name that is no band's, is not written either.
    pump::PythonScriptPumpCreate(S(u"EXMO"), S(u"@aggTrade"), S(u"BTC/USDT"), S(u"Pump0_100"));
    pump::PythonScriptPumpCreate(S(u"BINANCE"), S(u"@aggTrade"), S(u"BTC/USDT"), S(u"Pump9"));
    EXPECT_EQ(pythonFiles(), QStringList{S(u"pump0_100_now.txt")});
}

TEST_F(PumpScripts, TheNowScriptFollowsOnePairAndAnExistingLinkIsKept)
{
    // The link is planted with another target, so a call that replaced it would show in
    // symLinkTarget at the end.
    QFile::link(S(u"/bin/true"), pump::recorderLinkPath(band(1), RecorderKind::Now));
    // No pairs are in the table here: the now script takes its pair from the third argument and
    // its band from the fourth, Pump100_200 being band 1.
    pump::PythonScriptPumpCreate(S(u"BINANCE"), S(u"@aggTrade"), S(u"ETH/BTC"), S(u"Pump100_200"));
    EXPECT_EQ(readAll(pump::recorderScriptPath(band(1), RecorderKind::Now)),
              script(quotedFolder() + "pump100_200_now.txt\"",
                     "wss://stream.binance.com:9443/stream?streams=ethbtc@aggTrade"));
    EXPECT_EQ(QFileInfo(pump::recorderLinkPath(band(1), RecorderKind::Now)).symLinkTarget(), S(u"/bin/true"));
}

TEST_F(PumpScripts, OddSymbolsAndAHostWithAPathAreRefusedWithOneLineEach)
{
    SetConfValue(u"core", u"PumpStreamHost", u"evil.example/x?y=1");
    // The refused pair stands between two good ones, to show that it is left out without ending
    // the list. Its double quote would close the address string early in the Python script.
    monitor({S(u"BTC/USDT"), S(u"X\"+1/USDT"), S(u"ETH/BTC")});
    pump::PythonScriptPumpCreate(S(u"BINANCE"), S(u"@kline_1m"), {}, {});

    const QByteArray text = readAll(pump::recorderScriptPath(band(0), RecorderKind::Candle));
    EXPECT_TRUE(text.contains("\"wss://stream.binance.com:9443/stream?streams=btcusdt@kline_1m/ethbtc@kline_1m\","));
    flushLogs();
    // The call builds a candle and a trade script from the same pairs and host, yet each refusal
    // is expected once: the pair in the pump log, the host in the main log.
    EXPECT_TRUE(testsupport::dayLogIs(
        DayLog::Pump, {S(u"ОШИБКА! Валютная пара X\"+1/USDT не попадает в скрипт пампа: в её имени есть символы "
                         u"кроме латинских букв и цифр")}));
    EXPECT_TRUE(testsupport::dayLogIs(DayLog::Main, {S(u"ОШИБКА! Адрес потока пампа evil.example/x?y=1 не является "
                                                       u"именем хоста с портом, взят адрес stream.binance.com")}));
}

// The literal must read back in Python as the very path, whatever it holds.
TEST(PythonStringLiteral, ReadsBackAsTheSameTextAndIsPlainAscii)
{
    const QString cases[] = {S(u"/home/user/bot/python/pump0_100.txt"), S(u"/tmp/a\"b\\c/x.txt"),
                             S(u"/home/пользователь/бот/python/pump0_100.txt"), S(u"/tmp/tab\there/\U0001F600")};
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        const QString literal = pump::pythonStringLiteral(text);
        for (const QChar c : literal)
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7f);
        platform::ProgramRun run;
        // The bytes go to sys.stdout.buffer already encoded, so the locale's encoding cannot
        // change what is compared.
        run.arguments = {"/usr/bin/python3", "-c",
                         "import sys; sys.stdout.buffer.write((" + literal.toStdString() + ").encode('utf-8'))"};
        run.captureOutput = true;
        const platform::ProgramResult result = platform::runProgram(run);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(QString::fromStdString(result.output), text);
    }
    // A path with nothing to escape is only put between double quotes.
    EXPECT_EQ(pump::pythonStringLiteral(u"/srv/bot/python/pump0_100.txt"), S(u"\"/srv/bot/python/pump0_100.txt\""));
}

// The bridge and BotPath are process-wide, so the destructor empties both, taking the bridge back
// while m_ui still exists.
class PythonCheck : public ProgramFolderTest
{
protected:
    PythonCheck()
    {
        setUiBridge(&m_ui);
        BotPath.set(folder());
    }
    ~PythonCheck() override
    {
        setUiBridge(nullptr);
        BotPath.set({});
    }
    RecordingUiBridge m_ui;
};

TEST_F(PythonCheck, TellsWhatIsMissingAndWhichPackagesBringIt)
{
    // A stand-in interpreter that runs but has no websocket module.
    const QString noModule = folder() + S(u"python-without-websocket");
    {
        // The inner scope closes the file before it is run: that writes out the buffered text, and
        // Linux refuses to execute a file that is open for writing.
        QFile file(noModule);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"No module named 'websocket'\" >&2\nexit 1\n");
    }
    QFile::setPermissions(noModule, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // One value of the PumpPython setting, the result checkPython must give for it, and the
    // complete bridge call, with title and text, that PythonDownload must make.
    struct Case
    {
        QString interpreter;
        pump::PythonCheck check;
        QString box;
    };
    const Case cases[] = {
        {S(u"/usr/bin/python3"), pump::PythonCheck::Ready,
         S(u"messageBox|Информация|Python /usr/bin/python3 и модуль websocket установлены, скачивать ничего не "
           u"нужно")},
        {noModule, pump::PythonCheck::NoModule,
         S(u"messageBox|Ошибка|ОШИБКА! Python %1 не находит модуль websocket. Установите пакет "
           u"python3-websocket")
             .arg(noModule)},
        {folder() + S(u"no-such-python"), pump::PythonCheck::NoInterpreter,
         S(u"messageBox|Ошибка|ОШИБКА! Не найден Python %1no-such-python. Установите пакеты python3 и "
           u"python3-websocket")
             .arg(folder())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interpreter.toStdString());
        SetConfValue(u"core", u"PumpPython", c.interpreter);
        EXPECT_EQ(pump::checkPython(), c.check);
        // Cleared after checkPython, so that only the box shown by PythonDownload is compared.
        m_ui.clear();
        pump::PythonDownload();
        EXPECT_EQ(m_ui.calls(), QStringList{c.box});
    }
}

} // namespace
