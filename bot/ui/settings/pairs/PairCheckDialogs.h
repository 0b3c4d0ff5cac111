#pragma once
// The boxes of the pair editors' checks: each with the normal cursor, the hourglass again once the save goes on;
// the settings they write go through the kit. GUI thread only.

#include "positions/PairValidation.h"

namespace settingskit {

class HourglassCursor;

class PairCheckDialogs final : public pairvalidation::Dialogs
{
public:
    explicit PairCheckDialogs(HourglassCursor& hourglass) : m_hourglass(hourglass) {}

    bool ask(const pairvalidation::Question& question) override;
    UiBridge::CheckedAnswer remembered(const pairvalidation::Remembered& box) override;
    void writeCoreSetting(QStringView key, QStringView value) override;

private:
    HourglassCursor& m_hourglass;
};

} // namespace settingskit
