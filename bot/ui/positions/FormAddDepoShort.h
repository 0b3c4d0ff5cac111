#pragma once
// TFormAddDepoShort, "Добавление депо к short": adds money to the ladder of the active short of the pair editor's
// pair, as the standard continuation, one level or a custom grid; TFormAddDepoShortRandomSetka, "Добавление
// произвольной сетки", edits that grid. Both are created once and shown without being modal. The command's work is
// engine code (positions/shorts/AddDepoShort.h). GUI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QWidget;
class TFormSeveralPair;
struct AddDepoShortView;

class TFormAddDepoShortRandomSetka final : public QDialog
{
public:
    explicit TFormAddDepoShortRandomSetka(QWidget* parent = nullptr);

    QString NameValuta;
    double AllDepoR = 0;
    double PriceLastShortBuyR = 0;
    // The saved grid, "deposit;price" with "." per level; none until the deposit window's "Настроить" makes it.
    std::optional<QStringList> SLShortRandomSetka;

    void FormShow();
    void AddDepoShortRandomSetkaInit();
    void AddDepoShortRandomSetkaLoad();
    void AddDepoShortRandomSetkaAddLevel();
    void btnDelClick();
    void btnSaveClick();

    QTableWidget* SG;
    QPushButton* Button1;
    QPushButton* btnDel;
    QPushButton* btnSave;
    QLabel* Label1;
    QLabel* lblAllDepo;
    QLabel* Label2;
    QLabel* lblLastPrice;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setRowNumber(int row);
};

class TFormAddDepoShort final : public QDialog
{
public:
    explicit TFormAddDepoShort(TFormAddDepoShortRandomSetka& grid, QWidget* parent = nullptr);
    ~TFormAddDepoShort() override;
    // Esc's way out, which bypasses closeEvent: kept shut while a command runs, as closeEvent is.
    void reject() override;

    // The pair editor that opens it (its pair, its deposit texts, its grid), and the help window of a topic.
    void setPairEditor(TFormSeveralPair* editor) { m_editor = editor; }
    void setHelpWindow(std::function<void(int topic)> show) { m_help = std::move(show); }

    // The pair editor's texts for the pair (ViewDepoValPair mode 0).
    void applyView(const AddDepoShortView& view);

    QString ExistDepo;
    QString CurrentValutnayaPara;

    void FormShow();
    void FormClose();
    void btnAddClick();
    void btnSettingsClick();
    void STInfoClick();
    void lblOstatokDepoClick();

    // Whether the add command runs (its controls are locked meanwhile).
    bool commandRunning() const { return m_running; }

    QGroupBox* GBSettings;
    QLabel* Label1;
    QLineEdit* edtDepo;
    QLabel* STVal2;
    QPushButton* btnAdd;
    QLabel* lblOstatokDepo;
    QLabel* lblCountBuyOrders;
    QCheckBox* chkboxEnableShortExtended;
    QLabel* STInfo;
    QTabWidget* PGShortExtended;
    QWidget* SheetOneLevel;
    QWidget* SheetSetka;
    QCheckBox* chkboxDepoOneLevel;
    QCheckBox* chkboxOneLevelPrice;
    QLineEdit* edtOneLevelPrice;
    QLabel* STValPairOneLevel;
    QCheckBox* chkboxInfoSellOrder;
    QPushButton* btnSettings;
    QLabel* lblProgress;
    QProgressBar* ProgressBarAddDepoShort;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setWide(bool wide);
    void setWorking(bool working);
    void countLabel();
    QString editorPair() const;

    TFormAddDepoShortRandomSetka& m_grid;
    TFormSeveralPair* m_editor = nullptr;
    std::function<void(int topic)> m_help;
    bool m_running = false;
};
