#pragma once
// The tool's main window: the proxy fields, the test, the proxy list and the server list. Main thread.

#include <QWidget>

#include <QtCore/qstringlist.h>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace velmora {

class TFormActiveBirza;
class TFormEdtProxyList;
class TFormPleaseWait;

class TFormHome : public QWidget
{
    Q_OBJECT
public:
    TFormHome(TFormPleaseWait& pleaseWait, TFormActiveBirza& activeBirza, TFormEdtProxyList& edtProxyList,
              QWidget* parent = nullptr);
    ~TFormHome() override;

    // Ends the tool after a successful save; tests put a recorder in its place.
    void setExit(std::function<void()> exit);

    void FormShow();
    void btnSaveClick();
    void btnVelmoraCheckClick();
    void btnAddProxyListClick();
    void btnEdtProxyListClick();
    void Button1Click();
    void SGProxyListSelectCell(int row);
    void lblProxyListClick();
    void lblProxyList2Click();

    // The proxies harvested since the tool started, in proxy.list line form.
    const QStringList& SLProxyList() const { return m_harvested; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void fillServerGrid();

    TFormPleaseWait& m_pleaseWait;
    TFormActiveBirza& m_activeBirza;
    TFormEdtProxyList& m_edtProxyList;
    std::function<void()> m_exit;

    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QRadioButton* m_socks4 = nullptr;
    QRadioButton* m_socks5 = nullptr;
    QCheckBox* m_auth = nullptr;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_password = nullptr;
    QGroupBox* m_listGroup = nullptr;
    QCheckBox* m_useList = nullptr;
    QPushButton* m_addList = nullptr;
    QPushButton* m_editList = nullptr;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_checkAll = nullptr;
    QLabel* m_countServers = nullptr;
    QLabel* m_link = nullptr;
    QLabel* m_link2 = nullptr;
    QStringList m_harvested;
};

} // namespace velmora
