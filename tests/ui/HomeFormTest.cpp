#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <gtest/gtest.h>

#include "ui/HintTimings.h"
#include "ui/main/HomeForm.h"

TEST(HomeForm, HasCaptionClientSizeAndIsCentred)
{
    THomeForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvex v1.0"));
    EXPECT_EQ(form.objectName(), QStringLiteral("HomeForm"));
    EXPECT_EQ(form.size(), QSize(1022, 665));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((form.frameGeometry().center() - screenCentre).manhattanLength(), 2);
}

TEST(HintTimings, HintsAppearAfterTheShortPause)
{
    ui::installHintTimings(*qApp);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 100);
}
