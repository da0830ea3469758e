// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "StartUp.h"
#include "assets/Art.h"
#include "uWelcome.h"
#include "ui/Application.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/Images.h"
#include "ui/Paths.h"
#include "ui/TimeOfDay.h"

#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Qt aborts without a display; say so in one line instead.
bool hasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // Replays are checked on the rules alone: no display, no data folder.
    if (const auto verified = verifyCommand(args)) {
        std::fputs(verified->out.c_str(), stdout);
        std::fputs(verified->err.c_str(), stderr);
        return verified->status;
    }
    // Only looks where the files are: --help makes no directory.
    if (const auto answer =
            commandLineAnswer(args, ui::locateDataFiles(ui::PathEnvironment::current()))) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    if (!hasDisplay()) {
        std::fprintf(stderr, "skarrow: needs a graphical display (DISPLAY is not set)\n");
        return 1;
    }
    ui::Application app(argc, argv);
    // The application name, not the display name: Qt would append the
    // display name to every window title.
    QApplication::setApplicationName(QStringLiteral("Skarrow"));

    ui::QtClock clock;
    ui::SystemTimeOfDay timeOfDay;
    ui::QtDialogs dialogs;
    ui::Clock::setCurrent(&clock);
    ui::TimeOfDay::setCurrent(&timeOfDay);
    ui::Dialogs::setCurrent(&dialogs);

    StartUp windows;
    // From the craft frame the Ready Room has already decoded: an icon read
    // from its path would load every image-format plugin to find a reader.
    QApplication::setWindowIcon(
        QIcon(QPixmap::fromImage(ui::loadPicture(QString::fromLatin1(skarrow::art::Img0)))));
    fmWelcome->show();
    return QApplication::exec();
}
