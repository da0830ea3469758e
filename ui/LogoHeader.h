// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/Picture.h"
#include "ui/Timer.h"

#include <QWidget>
#include <array>
#include <cstdint>

namespace ui {

// The pictures of the header, decoded once and shared by every window that
// shows it.
struct LogoArt {
    Bitmap back; // the photograph
    Bitmap logo;
    std::array<Bitmap, 4> craftFrames; // img0 ... img3, which the logo turns through
};

// When the turning craft first shows.
enum class LogoStart {
    Shown,       // img0 at once, the timer running
    AtFirstTick, // nothing until the first tick; the timer off until the window enables it
};

// The top of the Ready Room and of the Submit window: the photograph, the
// logo and the craft turning beside it, one frame a tick of tmrLogo. It gives
// its window the look both share, red text on black in the default font.
class LogoHeader : public QWidget {
public:
    LogoHeader(QWidget* window, const LogoArt& art, LogoStart start);

    const LogoArt& art() const { return art_; }
    std::uint32_t logoFrame() const { return logoFrame_; }

    Picture* const imgBack;
    Picture* const imgLogoS;
    Picture* const imgLogoH;
    Timer tmrLogo;

private:
    void tmrLogoTimer();

    LogoArt art_;
    std::uint32_t logoFrame_ = 0;
};

} // namespace ui
