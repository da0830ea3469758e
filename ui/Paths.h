#pragma once

#include <filesystem>

namespace ui {

// The directory of scores.ini and settings.ini: the executable's, unless a
// test has pointed it elsewhere.
std::filesystem::path dataDir();
void setDataDir(const std::filesystem::path& dir);

} // namespace ui
