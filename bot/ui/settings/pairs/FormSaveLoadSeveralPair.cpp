/*
 * Exports ticked currency pairs, or the data of all exchanges, to one .botvalpair text file and
 * imports such a file into the database. An export collects one section of lines per table and
 * writes the file in a single step. An import runs only while the bot is stopped, asks about a
 * differing version and then loads the tables one after another. Options and results of an import
 * pass through the shared model returned by FormSaveLoadSeveralPair(), while views outside the
 * window are refreshed through the callbacks in m_refreshes, which have to be connected
 * beforehand.
 */
#include "ui/settings/pairs/FormSaveLoadSeveralPair.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "core/Core.h"
#include "database/accessors/TradingCyclePairs.h"
#include "exchanges/ActivationHooks.h"
#include "services/Globals.h"
#include "services/TextHelpers.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "settings/pairs/PairSettingsFile.h"
#include "settings/pairs/PairSettingsFormat.h"
#include "settings/pairs/PairSettingsImport.h"
#include "settings/pairs/PairSettingsWriter.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "ui/settings/Dialogs.h"
#include "ui/settings/SettingsKit.h"

namespace {

using Icon = UiBridge::Icon;

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The heights decide whether the red warning is visible. Label1 starts at y = 242 and is 42 high,
// so it ends at 284: a height of 285 shows it in full, 242 cuts off exactly above it, and 214 ends
// below the buttons. Moving the label means changing these numbers too.
constexpr int ClientWidth = 370;
constexpr int ClientHeight = 214;
constexpr int ImportAllHeight = 285;
constexpr int ImportPairsHeight = 242;
// Without the dot, as the save dialog receives it. The file filters spell out the same extension
// and have to change with it.
constexpr QStringView Suffix = u"botvalpair";

// Called when a callback of m_refreshes is empty: the name goes to the log and the refresh is
// skipped, so export or import goes on without it.
void notConnected(const char* what)
{
    AddLog(QStringLiteral("ОШИБКА! Окно экспорта и импорта не подключено: %1"), {QString::fromLatin1(what)});
}

} // namespace

TFormSaveLoadSeveralPair::TFormSaveLoadSeveralPair(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSaveLoadSeveralPair"));
    setWindowTitle(S(u"Экспорт\\Импорт настроек и данных валютных пар"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    QFont face(QStringLiteral("Times New Roman"));
    face.setPointSize(8);
    setFont(face);

    // There are no layouts in this window; each control gets a fixed rectangle relative to its
    // parent. In the import group the boxes are 20 high at y = 18, 38, 58 and 78, so the last ends
    // at 98 inside a group height of 102. Another box needs a taller group and lower buttons.
    const auto check = [](QWidget* parent, const char* name, const QString& caption, const QRect& at) {
        auto* box = new QCheckBox(caption, parent);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(at);
        return box;
    };
    chklistboxValPair = new QListWidget(this);
    chklistboxValPair->setObjectName(QStringLiteral("chklistboxValPair"));
    chklistboxValPair->setGeometry(8, 8, 120, 172);
    chkboxAll = check(this, "chkboxAll", S(u"выбрать все"), QRect(8, 186, 120, 20));

    GroupBox1 = new QGroupBox(S(u" Параметры экспорта "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(134, 4, 228, 62);
    chkboxExportAll =
        check(GroupBox1, "chkboxExportAll", S(u"Экспорт всех данных со всех бирж"), QRect(8, 18, 216, 20));
    chkboxExportDinamicPrice =
        check(GroupBox1, "chkboxExportDinamicPrice", S(u"Экспорт истории цен"), QRect(8, 38, 216, 20));

    GroupBox2 = new QGroupBox(S(u" Параметры импорта  "), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(134, 70, 228, 102);
    chkboxImportAll = check(GroupBox2, "chkboxImportAll", S(u"Импорт всех данных со всех бирж"), QRect(8, 18, 216, 20));
    chkboxImportDinamicPrice =
        check(GroupBox2, "chkboxImportDinamicPrice", S(u"Импорт истории цен"), QRect(8, 38, 216, 20));
    chkboxImportNotDeleteValPair =
        check(GroupBox2, "chkboxImportNotDeleteValPair", S(u"Не стирать текущие валютные пары"), QRect(8, 58, 216, 20));
    chkboxImportNoDeleteOrderHistory =
        check(GroupBox2, "chkboxImportNoDeleteOrderHistory", S(u"Не стирать историю торгов"), QRect(8, 78, 216, 20));

    btnSave = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), S(u"Экспорт "), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setToolTip(S(u"Сохранение"));
    btnSave->setGeometry(134, 178, 112, 28);
    btnLoad = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), S(u"Импорт"), this);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnLoad->setToolTip(S(u"Загрузка"));
    btnLoad->setGeometry(250, 178, 112, 28);

    // Below the first client area: it comes into view when the window grows for an import of everything.
    Label1 = new QLabel(S(u"ВНИМАНИЕ! \r\nПеред импортом ВСЕХ данных полностью очищается БД"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setStyleSheet(QStringLiteral("color: #800000; font-weight: bold;"));
    Label1->setGeometry(8, 242, ClientWidth - 16, 42);

    setClientHeight(ClientHeight);

    // Connected after all controls are built. toggled also fires when code changes a box, so
    // unticking chkboxAll from chkboxExportAllClick() runs chkboxAllClick() too.
    connect(chkboxAll, &QCheckBox::toggled, this, [this] { chkboxAllClick(); });
    connect(chkboxExportAll, &QCheckBox::toggled, this, [this] { chkboxExportAllClick(); });
    connect(chkboxImportAll, &QCheckBox::toggled, this, [this] { chkboxImportAllClick(); });
    // FormSaveLoadSeveralPair() is the shared model and not this window. Only a change of the box
    // writes the flag; the constructor copies no start state, so the model's own start value has
    // to agree with an unticked box. The same holds for the trade history flag below.
    connect(chkboxImportNotDeleteValPair, &QCheckBox::toggled, this,
            [](bool on) { FormSaveLoadSeveralPair().chkboxImportNotDeleteValPair = on; });
    connect(chkboxImportNoDeleteOrderHistory, &QCheckBox::toggled, this,
            [](bool on) { FormSaveLoadSeveralPair().chkboxImportNoDeleteOrderHistory = on; });
    // The handler names do not follow the buttons: btnADDClick() is the export and BitBtn1Click()
    // the import.
    connect(btnSave, &QPushButton::clicked, this, [this] { btnADDClick(); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

TFormSaveLoadSeveralPair::~TFormSaveLoadSeveralPair() = default;

void TFormSaveLoadSeveralPair::setClientHeight(int height)
{
    setFixedSize(ClientWidth, height);
}

void TFormSaveLoadSeveralPair::showEvent(QShowEvent* event)
{
    // The base class goes first, then the list is rebuilt on every show event, so ticks set during
    // an earlier showing are lost.
    QDialog::showEvent(event);
    FormShow();
}

void TFormSaveLoadSeveralPair::FormShow()
{
    chklistboxValPair->clear();
    // A local copy, so the rows and the count in the caption come from the same state of the list.
    // With no pairs the list stays empty and the "select all" box is hidden.
    const QStringList pairs = SLValutnayaParaTrade.get();
    if (pairs.isEmpty()) {
        chkboxAll->hide();
        return;
    }
    for (const QString& pair : pairs) {
        auto* item = new QListWidgetItem(pair, chklistboxValPair);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Needed besides the flag: a list item draws its check box only after a check state has
        // been set.
        item->setCheckState(Qt::Unchecked);
    }
    chkboxAll->setText(S(u"Выбрать все (") + QString::number(pairs.size()) + u')');
    chkboxAll->show();
}

// Copies the state of the box to every row and overwrites single choices. It works one way only:
// unticking a row later leaves chkboxAll as it is.
void TFormSaveLoadSeveralPair::chkboxAllClick()
{
    const Qt::CheckState state = chkboxAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < chklistboxValPair->count(); ++row)
        chklistboxValPair->item(row)->setCheckState(state);
}

void TFormSaveLoadSeveralPair::chkboxExportAllClick()
{
    // An export of everything ignores single pairs, so the controls for choosing them are locked.
    // If chkboxAll was ticked, clearing it also clears all rows; rows ticked one by one keep their
    // ticks, but exportLines() does not read them in this mode.
    if (chkboxExportAll->isChecked()) {
        chkboxExportDinamicPrice->setChecked(false);
        chkboxExportDinamicPrice->setEnabled(false);
        chklistboxValPair->setEnabled(false);
        chkboxAll->setChecked(false);
        chkboxAll->setEnabled(false);
        return;
    }
    // The casts give the list one element type, since the controls are of different classes and
    // the loop could not deduce it otherwise.
    for (QWidget* control : {static_cast<QWidget*>(chkboxExportDinamicPrice),
                             static_cast<QWidget*>(chkboxImportDinamicPrice), static_cast<QWidget*>(chklistboxValPair),
                             static_cast<QWidget*>(chkboxAll), static_cast<QWidget*>(chkboxImportNotDeleteValPair)})
        control->setEnabled(true);
}

void TFormSaveLoadSeveralPair::chkboxImportAllClick()
{
    if (chkboxImportAll->isChecked()) {
        // Cleared as well as locked, because the separate price history step belongs to the import
        // of pairs only. The window then grows to show the warning that the database is emptied
        // first.
        chkboxImportDinamicPrice->setChecked(false);
        chkboxImportDinamicPrice->setEnabled(false);
        setClientHeight(ImportAllHeight);
        return;
    }
    chkboxImportDinamicPrice->setEnabled(true);
    chkboxImportNotDeleteValPair->setEnabled(true);
    setClientHeight(ImportPairsHeight);
}

// Returns the ticked names in row order. It reads the rows even while the list is disabled, so
// callers look at chkboxExportAll first.
QStringList TFormSaveLoadSeveralPair::tickedPairs() const
{
    QStringList pairs;
    for (int row = 0; row < chklistboxValPair->count(); ++row) {
        const QListWidgetItem* item = chklistboxValPair->item(row);
        if (item->checkState() == Qt::Checked)
            pairs << item->text();
    }
    return pairs;
}

// ------------------------------------------------------------------ export

bool TFormSaveLoadSeveralPair::exportLines(QStringList& lines) const
{
    // Read once, so all sections of a file are gathered for the same exchange even if the active
    // one changes meanwhile.
    const QString exchange = ActiveBirzaName.get();
    std::vector<QStringView> tables;
    QStringList pairs;
    if (chkboxExportAll->isChecked()) {
        tables = pairsettings::fileTables(pairsettings::FileKind::ExportAll);
        // In this mode the ticked rows are not consulted; the list holds the single entry "0" and
        // allRows is passed as true.
        pairs = QStringList{QStringLiteral("0")};
    } else {
        tables = pairsettings::fileTables(chkboxExportDinamicPrice->isChecked()
                                              ? pairsettings::FileKind::ExportPairsWithPrices
                                              : pairsettings::FileKind::ExportPairs);
        pairs = tickedPairs();
    }
    const bool allRows = chkboxExportAll->isChecked();
    for (QStringView table : tables) {
        // The sections follow the order given by fileTables(). When one fails, lines already holds
        // those before it, so after a false result the caller has to drop the whole list.
        const QStringList section = GetSaveSeveralPairSettings(table.toString(), pairs, exchange, allRows, false);
        // A section without its end line would be skipped by every import: the file would lie about its content.
        if (section.isEmpty() || section.constLast() != pairsettings::endLine(table))
            return false;
        lines << section;
    }
    return true;
}

void TFormSaveLoadSeveralPair::btnADDClick()
{
    UiBridge& ui = uiBridge();
    // Checked before any dialog opens. With chkboxExportAll ticked an empty selection is fine,
    // since no pair names are needed.
    if (!chkboxExportAll->isChecked() && tickedPairs().isEmpty()) {
        ui.messageBox(S(u"Не выбрана валютная пара для экспорта\r\nВыберите валютную пару или установите параметр "
                        u"\"Экспорт всех данных\""),
                      settingskit::CaptionExportError.toString(), Icon::Error);
        return;
    }
    const QString path = settingskit::dialogs().saveFileNameWithSuffix(
        this, S(u"Сохранение валютных пар"), BotPath.get(), S(u"Валютные_пары"), S(u"валютные_пары (*.botvalpair)"),
        Suffix.toString());
    // An empty path means that no file was chosen; nothing has been shown or gathered yet, so
    // there is nothing to undo.
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path) &&
        !ui.askYesNo(path + S(u" уже существует, заменить?"), settingskit::CaptionQuestion.toString(), Icon::Question))
        return;

    // From here on every way out has to free this window, including the two early returns below.
    ui.showInitializationWindow(S(u"Экспорт настроек и данных валютных пар"), 12);
    // The header line has to be the first one, because the import looks for the version only in
    // the first line.
    QStringList lines{pairsettings::headerLine()};
    if (!exportLines(lines)) {
        ui.freeInitializationWindow();
        return;
    }
    // Gathered whole and written once: an old file stays until the new one is complete.
    if (!pairsettings::saveLinesToFile(path, lines)) {
        ui.freeInitializationWindow();
        ui.messageBox(S(u"Не удалось записать файл\r\n") + path, settingskit::CaptionExportError.toString(),
                      Icon::Error);
        return;
    }
    refreshPairGrid();
    ui.messageBox(S(u"Настройка валютных пар сохранена в\r\n") + path, settingskit::CaptionSuccess.toString(),
                  Icon::Information);
    ui.freeInitializationWindow();
}

// ------------------------------------------------------------------ import

void TFormSaveLoadSeveralPair::importAll(const QStringList& lines)
{
    SaveLoadSeveralPairModel& model = FormSaveLoadSeveralPair();
    // Filled with empty lists before the loop so that the table imports can collect exchange and
    // pair ids in them, and reset at the end so that nothing carries over to the next import.
    model.SLBirzaLoad = QStringList{};
    model.SLValPairLoad = QStringList{};
    const QString exchange = ActiveBirzaName.get();
    const int count = int(ArraySaveLoadTables.size());
    // Every table gets the same full set of lines and picks out its own part. The array's order is
    // the import order; the progress text counts from 1, so k = 0 is shown as 1.
    for (int k = 0; k < count; ++k) {
        uiBridge().showProgress(S(u"Процесс импорта ") + QString::number(k + 1) + S(u" из ") + QString::number(count) +
                                S(u",  подождите..."));
        GetLoadSeveralPairSettings(ArraySaveLoadTables[std::size_t(k)].toString(), lines, exchange, true, false);
    }
    // Looked at only after the loop, so an error in one table does not stop the later ones.
    // BitBtn1Click() clears the flag before the call, otherwise an old error would be reported
    // again.
    if (model.Errors) {
        uiBridge().messageBox(S(u"Импорт завершился с ошибокой"), settingskit::CaptionError.toString(), Icon::Error);
    } else {
        const QString exchanges = SortedUniqueIds(model.SLBirzaLoad.value_or(QStringList{})).join(u',');
        const QString pairs = SortedUniqueIds(model.SLValPairLoad.value_or(QStringList{})).join(u',');
        UpdateSLValutnayaParaTrade(exchange);
        refreshPairGrid();
        uiBridge().messageBox(S(u"Успешный импорт данных\r\rЗагружено:\rБиржи - ") + exchanges + u'\r' +
                                  S(u"Валютные пары - ") + pairs,
                              settingskit::CaptionSuccess.toString(), Icon::Information);
    }
    model.SLBirzaLoad.reset();
    model.SLValPairLoad.reset();
}

void TFormSaveLoadSeveralPair::BitBtn1Click()
{
    // The import empties tables that the trading threads read and write.
    if (settingskit::refuseWhileBotRunning())
        return;
    // A second condition after the running check: a bot told to stop may still be finishing its
    // work, and the tables must not be touched until then.
    if (!ordersCountLineStopped()) {
        uiBridge().messageBox(S(u"Бот останавливается, подождите..."), settingskit::CaptionInformation.toString(),
                              Icon::Information);
        return;
    }
    const QString path = settingskit::dialogs().openFileName(this, S(u"Загрузка валютных пар"), BotPath.get(),
                                                             S(u"Валютные_пары (*.botvalpair)"));
    // Without a chosen file the import is skipped, but the refresh of prices and orders at the end
    // still runs.
    if (!path.isEmpty()) {
        // No value means the file could not be read; an empty list means it was read but has no
        // lines. The second case skips the version question and goes on.
        const std::optional<QStringList> lines = pairsettings::loadLinesFromFile(path);
        if (!lines) {
            uiBridge().messageBox(S(u"Не удалось прочитать файл\r\n") + path, settingskit::CaptionError.toString(),
                                  Icon::Error);
        } else {
            if (!lines->isEmpty()) {
                const std::optional<QString> version = pairsettings::headerVersion(lines->constFirst());
                // Asks only when the header carries a version and it differs. A first line without
                // one raises no question and the import continues. Answering no leaves the method
                // before anything is changed.
                if (version && *version != QString::fromStdString(core::GetCurrentBotVersion()) &&
                    !uiBridge().askYesNo(S(u"Версия импортируемого файла отличается от текущей версии бота, возможны "
                                           u"ошибки при импорте!\r\rВсе равно импортировать данные?"),
                                         settingskit::CaptionQuestion.toString(), Icon::Information))
                    return;
            }
            // Cleared before the first table is loaded, because the model outlives this call and
            // importAll() bases its final message on the flag.
            FormSaveLoadSeveralPair().Errors = false;
            const QString exchange = ActiveBirzaName.get();
            if (chkboxImportAll->isChecked()) {
                importAll(*lines);
            } else {
                // The pairs come first and their price history only on request. Both calls pass
                // false where importAll() passes true, which separates an import of pairs from one
                // of everything.
                GetLoadSeveralPairSettings(QStringLiteral("VALUTNAYAPARA"), *lines, exchange, false, false);
                if (chkboxImportDinamicPrice->isChecked())
                    GetLoadSeveralPairSettings(QStringLiteral("PRICECHANGEOVERTIME"), *lines, exchange, false, false);
            }
            // Runs after both kinds of import, with or without errors. The pair list has to be
            // reloaded before the grid is refreshed and before the check below reads it.
            UpdateSLValutnayaParaTrade(exchange);
            refreshPairGrid();
            if (!SLValutnayaParaTrade.get().isEmpty()) {
                if (!m_refreshes.pairGridPairs) {
                    notConnected("pairGridPairs");
                } else {
                    chklistboxValPair->clear();
                    // The names are asked for after refreshPairGrid(), so they reflect the import.
                    // The rows are built as in FormShow() and start unticked.
                    for (const QString& pair : m_refreshes.pairGridPairs()) {
                        auto* item = new QListWidgetItem(pair, chklistboxValPair);
                        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                        item->setCheckState(Qt::Unchecked);
                    }
                }
            }
        }
    }
    // Reached after a finished import, an unreadable file and a closed file dialog alike, but not
    // after the early returns above.
    refreshPricesAndOrders();
}

void TFormSaveLoadSeveralPair::refreshPairGrid()
{
    if (!m_refreshes.pairGrid)
        return notConnected("pairGrid");
    m_refreshes.pairGrid();
}

void TFormSaveLoadSeveralPair::refreshPricesAndOrders()
{
    // The prices are brought up to date first and do not depend on a callback, so they are
    // refreshed even when openOrders is not connected.
    GenerateCurrentPriceValPair(ActiveBirzaName.get());
    if (!m_refreshes.openOrders)
        return notConnected("openOrders");
    m_refreshes.openOrders();
}
