// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogoHeader.h"

#include "ui/Fonts.h"

namespace ui {

// Builds the header's pictures, gives the host window its font and red text, and animates the
// craft. Each timer tick calls tmrLogoTimer, which steps logoFrame_ and assigns the matching
// picture from the header's own art_.
LogoHeader::LogoHeader(QWidget* window, const LogoArt& art, LogoStart start)
    : QWidget(window),
      imgBack(new Picture(this, QStringLiteral("imgBack"), QRect(0, 0, 225, 113), true, false)),
      imgLogoS(new Picture(this, QStringLiteral("imgLogoS"), QRect(64, 8, 81, 105), false)),
      imgLogoH(new Picture(this, QStringLiteral("imgLogoH"), QRect(40, 16, 129, 65), false)),
      tmrLogo(100, start == LogoStart::Shown), art_(art) {
    setObjectName(QStringLiteral("logoHeader"));
    setGeometry(0, 0, 225, 113);
    window->setFont(defaultFont());
    QPalette pal = window->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    pal.setColor(QPalette::ButtonText, Qt::red);
    window->setPalette(pal);

    imgBack->assign(art_.back);
    imgLogoS->assign(art_.logo);
    if (start == LogoStart::Shown)
        imgLogoH->assign(art_.craftFrames[0]);
    tmrLogo.onTimer = [this] { tmrLogoTimer(); };
}

void LogoHeader::tmrLogoTimer() {
    // Cycles 0, 1, 2, 3, 0. Since the step precedes the assignment, a header started with
    // AtFirstTick shows craftFrames[1] first.
    logoFrame_ = logoFrame_ >= 3 ? 0 : logoFrame_ + 1;
    imgLogoH->assign(art_.craftFrames[logoFrame_]);
}

} // namespace ui
