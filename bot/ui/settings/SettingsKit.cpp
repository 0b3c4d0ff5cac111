/*
 * Gives the configuration windows shared helpers for boxes, setting writes, colours and the wait
 * cursor. Boxes go through the UI bridge, and a remembered box stores its tick through the same
 * guarded write the handlers use. Colours pass through one pair of conversions between the stored
 * number and QColor. The cursor object ties the override cursor to a scope and can end it early.
 */
#include "ui/settings/SettingsKit.h"

#include <QColor>
#include <QCursor>
#include <QGuiApplication>

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/log/Log.h"
#include "settings/SettingsCatalogue.h"

namespace settingskit {

bool refuseWhileBotRunning()
{
    if (!BotRunning.load())
        return false;
    uiBridge().messageBox(StopTheBot.toString(), CaptionError.toString(), UiBridge::Icon::Error);
    return true;
}

bool writeSetting(QStringView section, QStringView key, QStringView value)
{
    try {
        SetConfValue(section, key, value);
        return true;
    } catch (const SettingsWriteError& error) {
        AddLog(QStringLiteral("ОШИБКА! Настройка не сохранена: %1 (%2)"),
               {QStringLiteral("[") + section.toString() + QStringLiteral("] ") + key.toString(), error.message()});
    }
    return false;
}

UiBridge::CheckedAnswer rememberedBox(const RememberedBox& box)
{
    // The captions must match the layout's buttons in number and order, Yes before No.
    const QStringList captions = box.layout.buttons == UiBridge::Buttons::Ok
                                     ? QStringList{ButtonOk.toString()}
                                     : QStringList{ButtonYes.toString(), ButtonNo.toString()};
    const UiBridge::CheckedAnswer answer =
        uiBridge().checkBoxButtonBox(box.text, box.caption, box.icon, captions, box.checkCaption, box.layout);
    // With writeOn set to Yes, a ticked box answered No writes nothing, and the question comes up
    // again.
    if (answer.checked && (!box.writeOn || *box.writeOn == answer.answer))
        writeSetting(box.section, box.key, u"false");
    return answer;
}

QColor colourOfStored(qint64 stored)
{
    return QColor::fromRgb(colours::colourRgb(QString::number(stored)));
}

qint64 storedOfColour(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    // Red sits in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. Alpha
    // is dropped, and the result is never negative, so a system colour comes back as a plain one.
    return qint64(rgb.red()) | (qint64(rgb.green()) << 8) | (qint64(rgb.blue()) << 16);
}

QColor settingColour(QStringView key)
{
    return colourOfStored(settingscatalogue::colour(key));
}

QColor exchangeColour(colours::Side side, const QString& exchange)
{
    using settingscatalogue::ExchangeKey;
    const ExchangeKey key = side == colours::Side::Buy ? ExchangeKey::LogColorBuy : ExchangeKey::LogColorSell;
    return colourOfStored(colours::colourSetting(settingscatalogue::exchangeKey(key, exchange),
                                                 settingscatalogue::exchangeDefault(key, exchange)));
}

HourglassCursor::HourglassCursor()
{
    set();
}

HourglassCursor::~HourglassCursor()
{
    restore();
}

void HourglassCursor::restore()
{
    // Qt keeps override cursors on a stack. The flag ensures one pop per push, so an early restore
    // followed by the destructor does not remove another scope's cursor.
    if (!m_set)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_set = false;
}

void HourglassCursor::set()
{
    if (m_set)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_set = true;
}

} // namespace settingskit
