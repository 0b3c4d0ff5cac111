#pragma once
// The common kit of the configuration windows: box captions and texts, the refusal while the bot runs, the
// remembered boxes, writes of settings that never throw out of a handler, colours as the settings store them, and
// the hourglass cursor. GUI thread only, unless a line says otherwise.

#include <QtCore/qstring.h>
#include <QtCore/qstringview.h>

#include <optional>

#include "services/SettingsKeys.h"
#include "services/views/Colours.h"
#include "services/views/UiBridge.h"
#include "ui/settings/HourglassCursor.h"

class QColor;

namespace settingskit {

// Box captions.
inline constexpr QStringView CaptionError = u"Ошибка";
inline constexpr QStringView CaptionAddError = u"Ошибка добавления";
inline constexpr QStringView CaptionDataError = u"Ошибка данных";
inline constexpr QStringView CaptionWriteError = u"Ошибка записи";
inline constexpr QStringView CaptionExportError = u"Ошибка экспорта";
inline constexpr QStringView CaptionQuestion = u"Уточнение";
inline constexpr QStringView CaptionInformation = u"Информация";
inline constexpr QStringView CaptionSuccess = u"Успех";

// The check boxes of the remembered boxes, and their buttons.
inline constexpr QStringView NotShowAgain = u"Не показывать больше это сообщение";
inline constexpr QStringView RememberChoice = u"Запомнить выбор и не показывать больше это сообщение";
inline constexpr QStringView ButtonYes = u"Да";
inline constexpr QStringView ButtonNo = u"Нет";
inline constexpr QStringView ButtonOk = u"OK";

inline constexpr QStringView StopTheBot = u"Для данного действия остановите бот";

// While BotRunning is set: the error box "Для данного действия остановите бот" and true (the action must not run).
bool refuseWhileBotRunning();

// SetConfValue for a handler: a file that cannot be written is logged (its path as an outside fragment) and the
// handler goes on; false then. Nothing escapes.
bool writeSetting(QStringView section, QStringView key, QStringView value);

// A box with the check box "Не показывать больше это сообщение" (or RememberChoice) under its text. When the box is
// ticked at the answer, "false" is written to the guarding key ([core], or [info] for EmulationShort); `writeOn` set
// limits that to one answer (the delete and exit questions count it with Yes only, the notices with OK).
struct RememberedBox
{
    QString text;
    QString caption = CaptionQuestion.toString();
    UiBridge::Icon icon = UiBridge::Icon::Question;
    QStringView section = conf::section::core;
    QStringView key;
    QString checkCaption = NotShowAgain.toString();
    // Yes and No ("Да", "Нет"), unticked at first; Buttons::Ok for a notice (its caption "OK").
    UiBridge::CheckBoxLayout layout{.height = 150, .checkTop = 100, .checked = false,
                                    .buttons = UiBridge::Buttons::YesNo};
    std::optional<UiBridge::Answer> writeOn;
};
// The answer; the caller's own step follows it even when the key could not be written.
UiBridge::CheckedAnswer rememberedBox(const RememberedBox& box);

// ------------------------------------------------------------------ colours

// The colour of a stored value (decimal 0x00BBGGRR; a negative value is a system colour) and back.
QColor colourOfStored(qint64 stored);
qint64 storedOfColour(const QColor& colour);
// A catalogued [core] colour setting, and an exchange's buy or sell colour; a text that is no whole number shows the
// default (one log line per key and run).
QColor settingColour(QStringView key);
QColor exchangeColour(colours::Side side, const QString& exchange);

} // namespace settingskit
