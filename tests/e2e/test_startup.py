# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up and the Ready Room's own buttons, on the real binary under Xvfb."""
import subprocess
import sys
import time

from e2e_lib import Display, Skarrow, run_checks

BINARY, SHOTS = sys.argv[1], sys.argv[2]


def without_a_display_the_game_says_so_in_one_line_and_exits_1():
    env = {"PATH": "/usr/bin:/bin", "ASAN_OPTIONS": "detect_leaks=0"}
    result = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=30)
    assert result.returncode == 1, result.returncode
    lines = result.stderr.strip().splitlines()
    assert len(lines) == 1 and "display" in lines[0], result.stderr


def the_ready_room_is_the_only_window_and_its_boxes_close_with_enter():
    with Display() as display:
        game = Skarrow(BINARY, display, shots=SHOTS)
        try:
            room = game.start()
            assert game.visible_windows() == ["Ready Room"], game.visible_windows()
            x, y, w, h = game.geometry(room)
            assert (w, h) == (225, 409), (w, h)
            # Centred on the 1024 x 768 screen.
            assert abs(x - (1024 - 225) // 2) <= 1 and abs(y - (768 - 409) // 2) <= 1, (x, y)
            time.sleep(0.5)  # a few logo frames
            game.screenshot(room, "ready-room")
            for name, (bx, by) in {"tips1": (60, 284), "tips2": (164, 284),
                                   "credits": (112, 352)}.items():
                game.click(room, bx, by)
                box = game.wait_window("Information")
                game.screenshot(box, "box-" + name)
                game.key(box, "Return")
                game.wait_gone("Information")
            assert game.visible_windows() == ["Ready Room"], game.visible_windows()
            game.click(room, 112, 388)  # Close
            assert game.proc.wait(timeout=15) == 0
        finally:
            game.stop()


sys.exit(run_checks([without_a_display_the_game_says_so_in_one_line_and_exits_1,
                     the_ready_room_is_the_only_window_and_its_boxes_close_with_enter]))
