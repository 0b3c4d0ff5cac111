#pragma once
// The tool's small windows: the exchange choice of the proxy test, the proxy-list editor, the wait window of the
// server list and the small window of the harvest. Main thread.

#include <QDialog>
#include <QWidget>

#include "services/http/Client.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace velmora {

// "Активная биржа": the exchanges of the test; "Проверить" runs the test through the proxy it is given.
class TFormActiveBirza : public QDialog
{
    Q_OBJECT
public:
    explicit TFormActiveBirza(QWidget* parent = nullptr);

    // The server shown in the answer and the proxy to test, set before the window opens.
    void setProxy(const QString& server, const http::ProxySettings& proxy);
    // The exchanges in the radio group, sorted (FormShow).
    QStringList exchanges() const;
    void choose(const QString& exchange);
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    QWidget* m_group = nullptr;
    QButtonGroup* m_buttons = nullptr;
    QString m_server;
    http::ProxySettings m_proxy;
};

// "Редактирование прокси-листа": proxy.list, or the harvested proxies when there is no file.
class TFormEdtProxyList : public QDialog
{
    Q_OBJECT
public:
    explicit TFormEdtProxyList(QWidget* parent = nullptr);
    ~TFormEdtProxyList() override;

    // The proxies harvested since the tool started; shown when there is no proxy.list.
    void setHarvested(const QStringList& lines);
    QPlainTextEdit* editor() const { return m_editor; }
    void FormShow();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_editor = nullptr;
    QStringList m_harvested;
};

// "Поиск прокси серверов, подождите...": a gauge filling the window.
class TFormPleaseWait : public QDialog
{
    Q_OBJECT
public:
    explicit TFormPleaseWait(QWidget* parent = nullptr);
    QProgressBar* gauge() const { return m_gauge; }

private:
    QProgressBar* m_gauge = nullptr;
};

// "Поиск proxy": shown while the harvest runs.
class SearchProxyWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SearchProxyWindow(QWidget* parent = nullptr);
};

} // namespace velmora
