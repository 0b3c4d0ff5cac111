#pragma once
// The help window: a topic of the online manual in a text browser that fills the window. The page is fetched on a
// thread of its own so the window never blocks; its links open in the default browser, and it runs no scripts.
// GUI thread only, except the fetch, which hands its answer back to the GUI thread.

#include <QUrl>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

class QTextBrowser;
namespace http {
struct Response;
}

// The page of a help topic on the site `host` ("https://" + host + "/" + page), or empty when nothing opens: an
// empty or not bare host, or a topic outside 0 to 6. The first-start flag opens its errors page whatever the topic.
QString helpPageAddress(const QString& host, int topic, bool firstStartError);

class TFormWebFAQ final : public QWidget
{
public:
    explicit TFormWebFAQ(QWidget* parent = nullptr);
    ~TFormWebFAQ() override;

    // The topic that the next show opens.
    int TypeOpenWeb = 0;

    // Opens the page of the topic (or the first-start errors page) when the help site is set.
    void FormShow();
    // Shows the window with the topic's page; without a help site (or with a bad one) there is no page to show and
    // nothing opens: false.
    bool openTopic(int topic);
    // The address of the last page asked for (empty before the first).
    QUrl pageAddress() const { return m_page; }

    QTextBrowser* WebBrowser;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The page of the topic, or empty (a bad host logged).
    QString topicAddress(int topic) const;
    void fetch(const QUrl& address);
    void pageArrived(quint64 generation, const http::Response& response);
    void linkClicked(const QUrl& link);

    QUrl m_page;
    quint64 m_generation = 0;
    std::vector<std::thread> m_fetches;
};
