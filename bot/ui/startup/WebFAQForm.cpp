/*
 * Turns a topic number and the configured host into an https address, downloads that page on a
 * thread of its own and shows it in a text browser. The show event starts the download, so
 * openTopic only stores the topic and shows the window. Each download carries a generation number,
 * and an answer with an outdated number is dropped. The finished threads stay in a list until the
 * destructor joins them.
 */
#include "ui/startup/WebFAQForm.h"

#include <QApplication>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/http/BareHost.h"
#include "services/http/Client.h"
#include "services/log/Log.h"

QString helpPageAddress(const QString& host, int topic, bool firstStartError)
{
    // The topic is the index, so topic 4 gives strategy-pump.html; the range check below uses the
    // array's size, so a page added at the end is accepted at once.
    static const char* const pages[] = {"",
                                        "strategy-aggressive.html",
                                        "strategy-moderate.html",
                                        "strategy-max-profit.html",
                                        "strategy-pump.html",
                                        "several-exchanges.html",
                                        "short-add-deposit.html"};
    if (host.isEmpty() || !http::isBareHost(host))
        return {};
    QString page;
    if (firstStartError)
        page = QStringLiteral("first-start-errors.html");
    else if (topic >= 0 && topic < int(std::size(pages)))
        page = QString::fromLatin1(pages[topic]);
    else
        return {};
    return QStringLiteral("https://") + host + QLatin1Char('/') + page;
}

TFormWebFAQ::TFormWebFAQ(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormWebFAQ"));
    setWindowTitle(QStringLiteral("Руководство"));
    setWindowState(Qt::WindowMaximized);
    WebBrowser = new QTextBrowser(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // The browser never follows a link itself: links leave for the default browser.
    WebBrowser->setOpenLinks(false);
    connect(WebBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { linkClicked(link); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser);
}

TFormWebFAQ::~TFormWebFAQ()
{
    // A std::thread destroyed while joinable would end the program, so this waits even for a
    // download still under way. Answers queued meanwhile run after the window is gone and find
    // their QPointer null.
    for (std::thread& fetch : m_fetches)
        fetch.join();
}

void TFormWebFAQ::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

QString TFormWebFAQ::topicAddress(int topic) const
{
    const QString host = GetConfValue(conf::section::core, conf::key::HelpSiteHost, u"");
    // An empty host is passed over in silence; only a filled-in but unusable one is logged.
    if (!host.isEmpty() && !http::isBareHost(host)) {
        AddLog(QStringLiteral("ОШИБКА! Адрес в настройке [core] %1 не является именем хоста, руководство не "
                              "открыто: %2"),
               {conf::key::HelpSiteHost.toString(), host});
        return {};
    }
    return helpPageAddress(host, topic, HomeForm.FirstInitializationError.load());
}

void TFormWebFAQ::FormShow()
{
    const QString address = topicAddress(TypeOpenWeb);
    if (!address.isEmpty())
        fetch(QUrl(address));
}

bool TFormWebFAQ::openTopic(int topic)
{
    // Stored before show(), because the show event reads it through FormShow.
    TypeOpenWeb = topic;
    if (topicAddress(topic).isEmpty())
        return false;
    show();
    raise();
    activateWindow();
    return true;
}

void TFormWebFAQ::fetch(const QUrl& address)
{
    // Set when the page is asked for, not when it arrives: links and the error message both rely
    // on it.
    m_page = address;
    // After two quick shows the generations are 1 and 2; if answer 1 comes last, it no longer
    // equals m_generation and cannot overwrite page 2.
    const quint64 generation = ++m_generation;
    QPointer<TFormWebFAQ> self(this);
    m_fetches.emplace_back([self, generation, url = address.toString()] {
        // Bounded, so that a help site that never answers cannot hold the window's going.
        http::Client client;
        client.setConnectTimeout(std::chrono::seconds(10));
        client.setRequestDeadline(std::chrono::seconds(30));
        const http::Response response = client.get(url);
        // The window is only touched on the GUI thread, and only while it still exists.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, response] {
                if (self)
                    self->pageArrived(generation, response);
            },
            Qt::QueuedConnection);
    });
}

void TFormWebFAQ::pageArrived(quint64 generation, const http::Response& response)
{
    if (generation != m_generation)
        return; // a later show asked for another page
    if (!response.ok()) {
        // m_page is the address that failed, since the generation check has ruled out answers to
        // earlier requests.
        AddLog(QStringLiteral("ОШИБКА! Страница руководства %1 не загружена: %2"),
               {m_page.toString(), response.message});
        WebBrowser->setPlainText(QStringLiteral("Страница руководства недоступна"));
        return;
    }
    WebBrowser->setHtml(QString::fromUtf8(response.body));
}

void TFormWebFAQ::linkClicked(const QUrl& link)
{
    openWebAddress(m_page.resolved(link).toString());
}
