// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppFixture.h"

#include "app/StartUp.h"
#include "app/uWelcome.h"
#include "support/WindowAccess.h"
#include "ui/Paths.h"

#include <QApplication>

namespace testing_support {

AppFixture::AppFixture() {
    ui::setDataDir(dir.path());
    ui::Clock::setCurrent(&clock);
    ui::TimeOfDay::setCurrent(&random);
    ui::Dialogs::setCurrent(&dialogs);
    windows = std::make_unique<StartUp>();
}

AppFixture::~AppFixture() {
    windows.reset();
    ui::Clock::setCurrent(nullptr);
    ui::TimeOfDay::setCurrent(nullptr);
    ui::Dialogs::setCurrent(nullptr);
    ui::setDataDir({});
}

void AppFixture::TearDown() {
    EXPECT_TRUE(dialogs.allShown()) << "a scripted box was never shown";
}

void AppFixture::typeUser(const std::string& user) {
    testing_support::readyRoom().edtUser()->setBytes(user);
}
void AppFixture::typePass(const std::string& pass) {
    testing_support::readyRoom().edtPass()->setBytes(pass);
}

std::vector<std::string> AppFixture::visibleWindows() const {
    std::vector<std::string> names;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            names.push_back(w->objectName().toStdString());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testing_support
