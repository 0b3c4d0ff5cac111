#pragma once
// TFormPumpNow: per pump band its thread name and the five cells of the pump status model (pair, stop loss,
// trailing stop, current price, last update), followed as the pump threads write them. Created once at start and
// shown by the pump start. GUI thread only.

#include <QWidget>

#include <array>

class QLabel;
class ModelFollower;

class TFormPumpNow final : public QWidget
{
public:
    explicit TFormPumpNow(QWidget* parent = nullptr);
    ~TFormPumpNow() override;

    // Takes `height` pixels (0 keeps the height), moves to the screen's left edge with its bottom on the work area's
    // bottom and shows itself, not modal.
    void showAtScreenBottom(int height);

    // Per band: the "<thread>_Name" label, then the five value labels in the model's cell order.
    std::array<std::array<QLabel*, 6>, 5> labels{};

private:
    void showStatus();

    ModelFollower* m_follower;
};
