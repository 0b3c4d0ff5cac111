#include "TempDatabase.h"

#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "services/Globals.h"

#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

#include <stdexcept>

namespace testsupport {

namespace {

QString fromPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString valutnayaParaDdl()
{
    // Columns in table order. Base columns whose type the program does not fix are text(30).
    const char* const base[] = {"VALPAIR VARCHAR(20)",
                                "PROCENTSELL",
                                "TRADE",
                                "HOLDORDERBUY",
                                "TYPEORDERS",
                                "CURRENTBUYCOST",
                                "CURRENTSELLCOST",
                                "HOLDORDERSELL",
                                "NOTBUY",
                                "PROCENTBUY",
                                "DEPOPROCENT VARCHAR(20)",
                                "DEPO VARCHAR(20)",
                                "MAXORDERBUY",
                                "ORDERSELLBEFORE",
                                "TIMEPRICE",
                                "DEPOREALISED",
                                "DONOTBUYIFTHEPRICEISHIGH",
                                "HIGHTPROFIT",
                                "MAXPROFITBUY",
                                "MAXPROFITSELL",
                                "TYPESTRATEGY",
                                "MAXPOFITTIME",
                                "STOPLOSS",
                                "STOPLOSSPROCENT",
                                "STOPLOSSFIKS",
                                "SMSNOTIFICATIONUP",
                                "SMSNOTIFICATIONUPROCENT",
                                "SMSNOTIFICATIONUPTIME",
                                "SMSNOTIFICATIONUPONESMS",
                                "SMSNOTIFICATIONUPLASTSMS",
                                "SMSNOTIFICATIONUPTYPE",
                                "SMSNOTIFICATIONDOWN",
                                "SMSNOTIFICATIONDOWNROCENT",
                                "SMSNOTIFICATIONDOWNTIME",
                                "SMSNOTIFICATIONDOWNONESMS",
                                "SMSNOTIFICATIONDOWNLASTSMS",
                                "SMSNOTIFICATIONDOWNTYPE",
                                "SHORTENABLE",
                                "SHORTPROCENTDOWNKURS",
                                "SHORTPROFIT",
                                "SHORTCOUNTORDERS",
                                "SHORTALLORDERS",
                                "SHORTDEPO",
                                "SHORTKOEFFICIENT",
                                "VKENABLED",
                                "VKORDERBUY",
                                "VKORDERSELL",
                                "VKSTOPLOSS",
                                "VKSHORTENABLED",
                                "VKSHORTDISABLE",
                                "VKPRICELIMIT",
                                "VKPRICELIMITTIME TIMESTAMP",
                                "TELENABLED",
                                "TELORDERBUY",
                                "TELORDERSELL",
                                "TELSTOPLOSS",
                                "TELSHORTENABLED",
                                "TELSHORTDISABLE",
                                "TELPRICELIMIT",
                                "TELPRICELIMITTIME TIMESTAMP",
                                "BIRZA VARCHAR(20)",
                                "DEPOPROCENTFIKS VARCHAR(30)",
                                "TRAILINGSTOP VARCHAR(3)",
                                "TRAILINGSTOPPROCENT VARCHAR(10)",
                                "VKTRAILINGSTOP VARCHAR(3)",
                                "TELTRAILINGSTOP VARCHAR(3)",
                                "DEPOPROCENTFIRSTBALANCE VARCHAR(30)",
                                "FREEZVALPAIROFF VARCHAR(3)",
                                "FREEZVALPAIROFFPROCENT VARCHAR(5)",
                                "FREEZVALPAIROFFTIME VARCHAR(4)",
                                "TYPERECORDS VARCHAR(7)",
                                "TRAILINGSTOPPOROG VARCHAR(10)",
                                "AUTOFREEZBUY VARCHAR(3)",
                                "AUTOFREEZBUYPROCENTDOWN VARCHAR(10)",
                                "AUTOFREEZBUYTIMEDOWN VARCHAR(4)",
                                "AUTOFREEZBUYPROCENTUP VARCHAR(10)",
                                "AUTOFREEZBUYTIMEUP VARCHAR(4)",
                                "AUTOFREEZBUYTIMEVALUE VARCHAR(3)",
                                "AUTOFREEZBUYTIME TIMESTAMP",
                                "FIRSTSELL VARCHAR(3)",
                                "FIRSTSELLQUANTITY VARCHAR(30)",
                                "FIRSTSELLPRICE VARCHAR(30)",
                                "FIRSTSELLNOW VARCHAR(3)",
                                "STAKANCHANGEPRICEMIN VARCHAR(3)",
                                "STAKANCHANGEPRICEMINPROCENT VARCHAR(10)",
                                "FREEZPAIRTIME TIMESTAMP",
                                "NOTBUYNOWAFTERSELL VARCHAR(3)",
                                "TRAILINGACTIVESHORT VARCHAR(3)",
                                "ACTIVESHORTDELTA VARCHAR(5)",
                                "VKACTIVESHORTTRAILING VARCHAR(3)",
                                "TELACTIVESHORTTRAILING VARCHAR(3)",
                                "ZASHITACENIPROCENT VARCHAR(4)",
                                "ZASHITACENICOUNT INTEGER",
                                "TRAILINGSTOPFIRSTPROCENT VARCHAR(10)"};
    QStringList columns;
    for (const char* column : base) {
        QString text = QString::fromLatin1(column);
        if (!text.contains(u' '))
            text += QStringLiteral(" VARCHAR(30)");
        columns.append(text);
    }
    return QStringLiteral("CREATE TABLE VALUTNAYAPARA (") + columns.join(QStringLiteral(", ")) + u')';
}

} // namespace

TempDatabase::TempDatabase() : m_ownDir(std::make_unique<TempDir>())
{
    m_fileName = fromPath(m_ownDir->path() / "TRADEBD.FDB");
    create();
}

TempDatabase::TempDatabase(const QString& folder)
{
    m_fileName =
        folder.endsWith(u'/') ? folder + QStringLiteral("TRADEBD.FDB") : folder + QStringLiteral("/TRADEBD.FDB");
    create();
}

TempDatabase::~TempDatabase()
{
    m_admin.disconnect();
}

void TempDatabase::create()
{
    configure(m_admin);
    m_admin.createDatabase(8192, QStringLiteral("WIN1251"));
}

void TempDatabase::configure(fb::Database& database) const
{
    database.setDatabaseName(m_fileName);
    database.setUserName(QStringLiteral("SYSDBA"));
    database.setPassword(QStringLiteral("test"));
    database.setCharacterSet(QStringLiteral("UTF8"));
    database.setSqlDialect(3);
}

void TempDatabase::execute(const QString& sql)
{
    m_admin.executeImmediate(sql);
}

QString TempDatabase::scalar(const QString& sql)
{
    fb::Transaction transaction(QStringLiteral("TempDatabaseScalar"));
    transaction.setDefaultDatabase(&m_admin);
    fb::Query query(QStringLiteral("TempDatabaseScalar"));
    query.setTransaction(&transaction);
    query.setParamCheck(false);
    query.setSql(sql);
    transaction.startTransaction();
    query.execQuery();
    const QString value = query.asString(0);
    transaction.commit();
    return value;
}

QString TempDatabase::tableDdl(QStringView name)
{
    if (name == u"VALUTNAYAPARA")
        return valutnayaParaDdl();
    if (name == u"PUMP_BLACKLIST")
        return QStringLiteral("CREATE TABLE PUMP_BLACKLIST (VALUTNAYAPARA VARCHAR(20) CHARACTER SET WIN1251 "
                              "COLLATE WIN1251, BIRZA VARCHAR(20) CHARACTER SET WIN1251 COLLATE WIN1251)");
    if (name == u"ORDERCREATE_HISTORY")
        return QStringLiteral("CREATE TABLE ORDERCREATE_HISTORY (DATETIMELOCAL TIMESTAMP, VALUTNAYAPARA VARCHAR(20), "
                              "BIRZA VARCHAR(20), HISTORY BLOB SUB_TYPE 1 SEGMENT SIZE 1024 CHARACTER SET WIN1251, "
                              "TYPEORDER VARCHAR(30))");
    if (name == u"LOGGING")
        return QStringLiteral("CREATE TABLE LOGGING (DATETIMELOCAL TIMESTAMP, TYPELOG VARCHAR(30), "
                              "LOG BLOB SUB_TYPE 1 SEGMENT SIZE 16384 CHARACTER SET WIN1251)");
    if (name == u"OPENORDERS")
        return QStringLiteral("CREATE TABLE OPENORDERS (ORDERID VARCHAR(100), DATETIME TIMESTAMP, "
                              "VALUTNAYAPARA VARCHAR(20), TYPEORDER VARCHAR(10), PRICE VARCHAR(20), "
                              "QUANTITY VARCHAR(30), AMOUNT VARCHAR(30), STOPLOSS VARCHAR(50), "
                              "TRAILINGSTOP VARCHAR(50), BIRZA VARCHAR(20), IDNUMBER INTEGER NOT NULL)");
    throw std::invalid_argument("TempDatabase: no table " + name.toString().toStdString());
}

void TempDatabase::createTables(std::initializer_list<QStringView> names)
{
    for (QStringView name : names)
        execute(tableDdl(name));
}

} // namespace testsupport

DatabaseTest::DatabaseTest() : m_oldBotPath(BotPath.get())
{
    BotPath.set(folder());
    m_database = std::make_unique<testsupport::TempDatabase>(folder());
    m_dm = std::make_unique<TDM>();
    m_database->configure(m_dm->DBASELOCAL_BD);
    m_dm->InitDMTransactions();
    m_dm->DBASELOCAL_BD.connect();
    setDataModule(m_dm.get());
}

DatabaseTest::~DatabaseTest()
{
    setDataModule(nullptr);
    m_dm.reset();
    m_database.reset();
    BotPath.set(m_oldBotPath);
}
