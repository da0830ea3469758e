// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the CPU and start-up benchmarks: a plain Qt window that
// is shown and does nothing else. With --text it also shows one line of
// text, which is what loading the font database costs any window.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(691, 349);
    window.setWindowTitle(QStringLiteral("Minimal"));
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        (new QLabel(QStringLiteral("Minimal"), &window))->move(10, 10);
    window.show();
    return QApplication::exec();
}
