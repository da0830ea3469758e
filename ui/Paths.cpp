#include "Paths.h"

#include <QCoreApplication>

namespace ui {

namespace {
std::filesystem::path overriddenDir;
}

std::filesystem::path dataDir() {
    if (!overriddenDir.empty())
        return overriddenDir;
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

void setDataDir(const std::filesystem::path& dir) {
    overriddenDir = dir;
}

} // namespace ui
