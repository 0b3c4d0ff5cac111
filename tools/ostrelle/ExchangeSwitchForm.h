#pragma once
// The tool's one window "Смена биржи": the exchange list and "Сменить". Main thread.

#include <QWidget>

#include <optional>

class QComboBox;

namespace ostrelle {

class ExchangeSwitch;

class TFormHome : public QWidget
{
    Q_OBJECT
public:
    explicit TFormHome(ExchangeSwitch& exchangeSwitch, QWidget* parent = nullptr);

    // The checks at opening; the exit code when the tool must end (after its box), nothing to go on.
    std::optional<int> FormShow();
    void Button1Click();

private:
    ExchangeSwitch& m_switch;
    QComboBox* m_exchanges = nullptr;
};

} // namespace ostrelle
