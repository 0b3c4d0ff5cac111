#include "ui/settings/pairs/PairCheckDialogs.h"

#include "services/SettingsKeys.h"
#include "ui/settings/SettingsKit.h"

namespace settingskit {

bool PairCheckDialogs::ask(const pairvalidation::Question& question)
{
    m_hourglass.restore();
    const bool yes = uiBridge().askYesNo(question.text, question.caption, question.icon);
    if (yes)
        m_hourglass.set();
    return yes;
}

UiBridge::CheckedAnswer PairCheckDialogs::remembered(const pairvalidation::Remembered& box)
{
    m_hourglass.restore();
    const QStringList captions =
        box.yesNo ? QStringList{ButtonYes.toString(), ButtonNo.toString()} : QStringList{ButtonOk.toString()};
    const UiBridge::CheckedAnswer answer =
        uiBridge().checkBoxButtonBox(box.text, box.caption, box.icon, captions, box.checkCaption,
                                     {.height = box.height,
                                      .checkTop = box.checkTop,
                                      .checked = false,
                                      .buttons = box.yesNo ? UiBridge::Buttons::YesNo : UiBridge::Buttons::Ok});
    m_hourglass.set();
    return answer;
}

void PairCheckDialogs::writeCoreSetting(QStringView key, QStringView value)
{
    writeSetting(conf::section::core, key, value);
}

} // namespace settingskit
