// The settings window's log-style editor and sound previews: what each control does before anything is saved.

#include "ui/settings/SettingUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <array>

#include "services/Globals.h"
#include "services/notifications/AudioNotification.h"
#include "services/views/Colours.h"
#include "settings/SettingUnitState.h"
#include "ui/settings/Controls.h"
#include "ui/settings/Dialogs.h"
#include "ui/settings/SettingsKit.h"

namespace {

// The style buttons of a kind, by the control names' code letter, and the font attribute each toggles.
enum class Attribute { Bold, Italic, Underline };
constexpr std::array<std::pair<QStringView, Attribute>, 3> StyleButtons = {
    {{u"J", Attribute::Bold}, {u"K", Attribute::Italic}, {u"4", Attribute::Underline}}};

// Kinds 8 and 9 draw in their own colour only while their switch is ticked.
constexpr std::array<std::pair<colours::LogKind, QStringView>, 2> SwitchableKinds = {
    {{colours::LogKind::TrailingStopPlus, u"chkboxTrailingStopPlusColor"},
     {colours::LogKind::OrderSellShort, u"chkboxOrderSellShortColor"}}};

const QString ResetQuestion = QStringLiteral("Настройка цвета и стиля будет сброшена по умолчанию\r\rВы точно хотите "
                                             "сбросить настройку?");
const QString StyleTabCaption = QStringLiteral("Цвет и стиль");
constexpr QStringView Exchanges[] = {u"EXMO", u"BINANCE", u"YOBIT", u"HITBTC", u"KUNA"};

QString labelName(const colours::LogKindSettings& kind)
{
    return settingskit::builtName({u"lbl", kind.name, u"Color"});
}
QString comboName(const colours::LogKindSettings& kind)
{
    return settingskit::builtName({u"combox", kind.name, u"ColorFont"});
}
QString buttonName(QStringView code, const colours::LogKindSettings& kind)
{
    return settingskit::builtName({u"btnStyle", code, kind.name, u"Font"});
}

QColor textColour(const QWidget* w)
{
    return w->palette().color(QPalette::WindowText);
}
void setColour(QWidget* w, const QColor& colour)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, colour);
    w->setPalette(palette);
}

// The code (0..7) of a label's font style.
quint32 styleCode(const QFont& font)
{
    const QStringView code = colours::codeOfFontStyle({font.bold(), font.italic(), font.underline()});
    for (quint32 k = 0; k < std::size(colours::FontStyleCodes); ++k)
        if (colours::FontStyleCodes[k] == code)
            return k;
    return 0;
}

// One sound event's controls and what the preview plays.
struct SoundEvent
{
    QStringView kind; // of PlayAudioNotification
    QStringView box;
    QStringView label;
    QStringView edit;
    QStringView part; // btn<part>Play browses, btnMP<part>Play and btnMP<part>Stop preview
    Guarded<QString> SettingUnitFields::*path;
};
constexpr std::array<SoundEvent, 4> SoundEvents = {{
    {u"покупка", u"chkboxBuyOrderPlay", u"lblBuyOrderPlay", u"edtBuyOrderPlay", u"BuyOrder",
     &SettingUnitFields::FolderBuyOrderPlay},
    {u"продажа", u"chkboxSellOrderPlay", u"lblSellOrderPlay", u"edtSellOrderPlay", u"SellOrder",
     &SettingUnitFields::FolderSellOrderPlay},
    {u"stoploss", u"chkboxFreezOrderPlay", u"lblFreezOrderPlay", u"edtStopLossOrderPlay", u"StopLossOrder",
     &SettingUnitFields::FolderStopLossOrderPlay},
    {u"trailingstop", u"chkboxTrailingStopOrderPlay", u"lblTrailingStopOrderPlay", u"edtTrailingStopOrderPlay",
     u"TrailingStopOrder", &SettingUnitFields::FolderTrailingStopOrderPlay},
}};

// The field's background while its event is off (a light grey) and on.
const QColor FieldOff(0xE3, 0xE3, 0xE3);
const QColor FieldOn(Qt::white);

} // namespace

void TSettingUnit::wireLive()
{
    wireLogStyles();
    wireAudio();
    wireMessengers();
    wireBNB();
}

// ------------------------------------------------------------------ log styles

void TSettingUnit::wireLogStyles()
{
    for (const colours::LogKindSettings& kind : colours::LogKinds) {
        auto* sample = findChild<QLabel*>(labelName(kind));
        for (const auto& [code, attribute] : StyleButtons)
            connect(findChild<QPushButton*>(buttonName(code, kind)), &QPushButton::clicked, this,
                    [sample, attribute, which = kind.kind] {
                        QFont font = sample->font();
                        if (attribute == Attribute::Bold)
                            font.setBold(!font.bold());
                        else if (attribute == Attribute::Italic)
                            font.setItalic(!font.italic());
                        else
                            font.setUnderline(!font.underline());
                        sample->setFont(font);
                        SettingUnitState.style(which) = styleCode(font);
                    });
        connect(findChild<QComboBox*>(comboName(kind)), &QComboBox::textActivated, this,
                [sample](const QString& family) {
                    QFont font = sample->font();
                    font.setFamily(family);
                    sample->setFont(font);
                });
    }

    const auto chooseColour = [this](QLabel* sample) {
        if (const auto colour = settingskit::dialogs().chooseColour(this, textColour(sample))) {
            setColour(sample, *colour);
            update();
        }
    };
    QStringList plain;
    for (const colours::LogKindSettings& kind : colours::LogKinds)
        if (kind.kind != colours::LogKind::TrailingStopPlus && kind.kind != colours::LogKind::OrderSellShort)
            plain << labelName(kind);
    plain << QStringLiteral("lblProfitPlus") << QStringLiteral("lblProfitMinus");
    for (const QString& name : plain) {
        auto* sample = findChild<QLabel*>(name);
        settingskit::onPress(sample, this, [sample, chooseColour] { chooseColour(sample); });
    }

    for (const auto& [which, boxName] : SwitchableKinds) {
        const colours::LogKindSettings& kind = colours::logKind(which);
        auto* box = findChild<QCheckBox*>(boxName.toString());
        auto* sample = findChild<QLabel*>(labelName(kind));
        std::vector<QWidget*> governed{findChild<QComboBox*>(comboName(kind))};
        for (const auto& [code, attribute] : StyleButtons)
            governed.push_back(findChild<QPushButton*>(buttonName(code, kind)));
        settingskit::connectSwitch(this, {.box = box, .whenTicked = governed});
        // A click on the sample clears a ticked switch, or ticks it and asks for the colour.
        const auto click = [box, sample, chooseColour] {
            if (box->isChecked()) {
                box->setChecked(false);
                return;
            }
            box->setChecked(true);
            chooseColour(sample);
        };
        settingskit::onPress(sample, this, click);
        if (which == colours::LogKind::TrailingStopPlus)
            settingskit::onPress(findChild<QLabel*>(QStringLiteral("Label2")), this, click);
    }

    auto* sizeLabel = findChild<QLabel*>(QStringLiteral("lblSizeLog"));
    connect(findChild<QComboBox*>(QStringLiteral("comboxSizeLog")), &QComboBox::textActivated, this,
            [sizeLabel](const QString& size) {
                QFont font = sizeLabel->font();
                font.setPointSize(size.toInt() + 7);
                sizeLabel->setFont(font);
            });

    auto* reset = findChild<QLabel*>(QStringLiteral("STLogDefault"));
    reset->setToolTip(QStringLiteral("Сбросить настройки цвета и стиля по умолчанию"));
    settingskit::onPress(reset, this, [this] { STLogDefaultClick(); });
    connect(findChild<QTabWidget*>(QStringLiteral("PageControlLogAndStyle")), &QTabWidget::currentChanged, this,
            [this] { PageControlLogAndStyleChange(); });
}

void TSettingUnit::STLogDefaultClick()
{
    if (!uiBridge().askYesNo(ResetQuestion, settingskit::CaptionQuestion.toString(), UiBridge::Icon::Question))
        return;
    const QString exchange = ActiveBirzaName.get();
    for (QStringView known : Exchanges) {
        if (known != exchange)
            continue;
        for (const auto& [name, side] :
             {std::pair{u"lblBuyColor", colours::Side::Buy}, std::pair{u"lblSellColor", colours::Side::Sell}})
            setColour(findChild<QLabel*>(QString::fromUtf16(name)),
                      settingskit::colourOfStored(colours::exchangeColourDefault(exchange, side).toLongLong()));
    }
    const QStringList families = settingskit::dialogs().fontFamilies();
    for (const colours::LogKindSettings& kind : colours::LogKinds) {
        auto* sample = findChild<QLabel*>(labelName(kind));
        if (!kind.colourDefault.isEmpty())
            setColour(sample, settingskit::colourOfStored(kind.colourDefault.toLongLong()));
        auto* fonts = findChild<QComboBox*>(comboName(kind));
        fonts->clear();
        fonts->addItems(families);
        const int times = fonts->findText(colours::LogFontDefault.toString(), Qt::MatchExactly);
        fonts->setCurrentIndex(times);
        QFont font = sample->font();
        if (times >= 0)
            font.setFamily(colours::LogFontDefault.toString());
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        sample->setFont(font);
        SettingUnitState.style(kind.kind) = 0;
    }
    auto* sizeLabel = findChild<QLabel*>(QStringLiteral("lblSizeLog"));
    QFont font = sizeLabel->font();
    font.setPointSize(10);
    sizeLabel->setFont(font);
    auto* size = findChild<QComboBox*>(QStringLiteral("comboxSizeLog"));
    size->setCurrentIndex(size->findText(QStringLiteral("3")));
    update();
}

void TSettingUnit::PageControlLogAndStyleChange()
{
    auto* tabs = findChild<QTabWidget*>(QStringLiteral("PageControlLogAndStyle"));
    findChild<QLabel*>(QStringLiteral("STLogDefault"))
        ->setVisible(tabs->tabText(tabs->currentIndex()) == StyleTabCaption);
}

// ------------------------------------------------------------------ sounds

void TSettingUnit::wireAudio()
{
    TimerProverkaAudio = new QTimer(this);
    TimerProverkaAudio->setObjectName(QStringLiteral("TimerProverkaAudio"));
    TimerProverkaAudio->setInterval(500);
    connect(TimerProverkaAudio, &QTimer::timeout, this, [this] { TimerProverkaAudioTimer(); });

    for (int event = 0; event < int(SoundEvents.size()); ++event) {
        const SoundEvent& sound = SoundEvents[std::size_t(event)];
        auto* box = findChild<QCheckBox*>(sound.box.toString());
        auto* field = findChild<QLineEdit*>(sound.edit.toString());
        auto* browse = findChild<QPushButton*>(settingskit::builtName({u"btn", sound.part, u"Play"}));
        auto* play = findChild<QPushButton*>(settingskit::builtName({u"btnMP", sound.part, u"Play"}));
        auto* stop = findChild<QPushButton*>(settingskit::builtName({u"btnMP", sound.part, u"Stop"}));
        // Play and Stop share their place; Stop shows while a preview plays.
        stop->setGeometry(play->geometry());
        stop->hide();
        settingskit::connectSwitch(this, {.box = box, .whenTicked = {field, browse, play}, .then = [field](bool on) {
                                              QPalette palette = field->palette();
                                              palette.setColor(QPalette::Base, on ? FieldOn : FieldOff);
                                              field->setPalette(palette);
                                          }});
        settingskit::onPress(findChild<QLabel*>(sound.label.toString()), this, [box] { box->toggle(); });
        connect(browse, &QPushButton::clicked, this, [this, event] { btnBrowseAudioClick(event); });
        connect(play, &QPushButton::clicked, this, [this, event] { btnPlayAudioClick(event); });
        connect(stop, &QPushButton::clicked, this, [this, event] { btnStopAudioClick(event); });
    }
    refreshAudioPanel();
}

void TSettingUnit::refreshAudioPanel()
{
    findChild<QWidget*>(QStringLiteral("PanelAudio"))->setVisible(SettingUnitAudio.PanelAudioVisible.load());
    findChild<QWidget*>(QStringLiteral("lblAudioError"))->setVisible(SettingUnitAudio.lblAudioErrorVisible.load());
}

void TSettingUnit::btnBrowseAudioClick(int event)
{
    const SoundEvent& sound = SoundEvents.at(std::size_t(event));
    QString file = settingskit::dialogs().openFileName(this, QStringLiteral("Обзор аудио файла"),
                                                       BotPath.get() + QStringLiteral("sound"),
                                                       QStringLiteral("Аудио файл (*.mp3)"));
    if (file.isEmpty())
        return;
    // A name typed without its extension means the mp3 file.
    if (QFileInfo(file).suffix().isEmpty() && !QFileInfo::exists(file))
        file += QStringLiteral(".mp3");
    (SettingUnitState.*sound.path).set(file);
    findChild<QLineEdit*>(sound.edit.toString())->setText(file.mid(file.lastIndexOf(u'/') + 1));
}

void TSettingUnit::btnPlayAudioClick(int event)
{
    const SoundEvent& sound = SoundEvents.at(std::size_t(event));
    if (findChild<QLineEdit*>(sound.edit.toString())->text().isEmpty())
        return;
    findChild<QWidget*>(settingskit::builtName({u"btnMP", sound.part, u"Stop"}))->show();
    findChild<QWidget*>(settingskit::builtName({u"btnMP", sound.part, u"Play"}))->hide();
    PlayAudioNotification(sound.kind.toString(), true, (SettingUnitState.*sound.path).get());
    TimerProverkaAudio->start();
}

void TSettingUnit::btnStopAudioClick(int event)
{
    const SoundEvent& sound = SoundEvents.at(std::size_t(event));
    StopAudioNotification();
    findChild<QWidget*>(settingskit::builtName({u"btnMP", sound.part, u"Play"}))->show();
    findChild<QWidget*>(settingskit::builtName({u"btnMP", sound.part, u"Stop"}))->hide();
    TimerProverkaAudio->stop();
}

void TSettingUnit::TimerProverkaAudioTimer()
{
    if (!AudioNotificationEnded())
        return;
    for (const SoundEvent& sound : SoundEvents) {
        auto* play = findChild<QWidget*>(settingskit::builtName({u"btnMP", sound.part, u"Play"}));
        if (!play->isHidden())
            continue;
        play->show();
        findChild<QWidget*>(settingskit::builtName({u"btnMP", sound.part, u"Stop"}))->hide();
    }
    TimerProverkaAudio->stop();
}
