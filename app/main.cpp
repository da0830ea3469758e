// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "StartUp.h"
#include "Watch.h"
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
#include <memory>
#include <string>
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

// The craft's level frame, decoded once more (the Ready Room has it too):
// an icon read from its path would load every image-format plugin.
QIcon craftIcon() {
    return QIcon(QPixmap::fromImage(ui::loadPicture(QString::fromLatin1(skarrow::art::Img0))));
}

// One window, the replay's; no Ready Room, no data folder.
int watchReplay(const std::string& file) {
    const std::unique_ptr<game::WatchView> view = openReplay(file);
    if (!view)
        return 1;
    QApplication::setWindowIcon(craftIcon());
    // Queued: the watch may be over before the event loop runs.
    view->onFinished = [](int status) {
        QMetaObject::invokeMethod(
            qApp, [status] { QApplication::exit(status); }, Qt::QueuedConnection);
    };
    view->show();
    return QApplication::exec();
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
    const auto watch = watchCommand(args);
    if (watch && watch->status != 0) {
        std::fputs(watch->err.c_str(), stderr);
        return watch->status;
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

    if (watch)
        return watchReplay(watch->file);

    StartUp windows;
    QApplication::setWindowIcon(craftIcon());
    fmWelcome->show();
    return QApplication::exec();
}
