# SPDX-License-Identifier: GPL-3.0-or-later
"""Score submission from the real Submit window to a loopback score page, and
the kept best replay sent after it to the real skarrow-scores."""
import http.server
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

from e2e_lib import Display, Skarrow, legacy_pass, new_player, run_checks, stored_best

BINARY, SHOTS = sys.argv[1], sys.argv[2]
# The score page of the same build: build/<dir>/server/ beside build/<dir>/app/.
SCORES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(BINARY))), "server",
                      "skarrow-scores")


class Page(http.server.BaseHTTPRequestHandler):
    received = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        Page.received.append((self.requestline, dict(self.headers), body))
        reply = b"Thanks, Amelia Earhart!"
        self.send_response(200)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def wait_submit_window(game, timeout=30):
    """The Submit window, once it alone is shown: it shares the Ready Room's
    title, and the sign-in before it may take a while (a rehash)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ids = game.xdo("search", "--all", "--onlyvisible", "--pid", str(game.proc.pid), "--name",
                       "^Ready Room$", check=False).split()
        if len(ids) == 1 and game.geometry(ids[0])[3] == 275:
            time.sleep(0.3)  # let it paint
            return ids[0]
        time.sleep(0.1)
    raise AssertionError(f"no Submit window; visible: {game.visible_windows()}")


def submit_posts_to_the_page_and_a_dead_server_gives_an_error_box():
    server = http.server.HTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with Display() as display:
        game = Skarrow(BINARY, display, shots=SHOTS)
        with open(os.path.join(game.dir, "scores.ini"), "wb") as f:
            f.write(f"[Pilot]\r\nPass={legacy_pass('abc')}\r\n".encode())
        with open(os.path.join(game.dir, "settings.ini"), "w") as f:
            f.write(f"[ScoreServer]\nHost=127.0.0.1:{server.server_port}\n")
        try:
            game.start()
            game.sign_in("Pilot", "abc", "submit")
            window = wait_submit_window(game)
            game.type_into(window, 112, 154, "Amelia Earhart")
            game.screenshot(window, "submit-window")
            game.click(window, 112, 180)
            box = game.wait_window("Information")
            game.screenshot(box, "submit-reply")
            game.key(box, "Return")
            game.wait_gone("Information")
            assert len(Page.received) == 1, Page.received
            line, headers, body = Page.received[0]
            assert line == "POST /skar/page.php HTTP/1.0", line
            assert headers["User-Agent"] == "SKAR GAME", headers
            fields = urllib.parse.parse_qs(body.decode("latin-1"))
            assert fields["user"] == ["Pilot"] and fields["name"] == ["Amelia Earhart"], fields
            assert re.fullmatch(r"Zq[./0-9A-Za-z]{11}", fields["pass"][0]), fields
            # With the page gone, the error box shows and the window stays usable.
            server.shutdown()
            server.server_close()
            game.click(window, 112, 180)
            box = game.wait_window("Skarrow")
            game.screenshot(box, "submit-refused")
            game.key(box, "Return")
            game.wait_gone("Skarrow")
            assert game.visible_windows() == ["Ready Room"], game.visible_windows()
            game.click(window, 112, 252)  # Close: back to the Ready Room
            game.wait_window("Ready Room")
            assert game.visible_windows() == ["Ready Room"], game.visible_windows()
        finally:
            game.stop()


class SilentPage:
    """A score page on loopback that takes every connection and reads its
    request; then it sends `reply`, or without one it never answers."""

    def __init__(self, reply=None):
        self.reply = reply
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.connections = []
        self.requests = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(conn)
            threading.Thread(target=self._read, args=(conn,), daemon=True).start()

    def _read(self, conn):
        data = b""
        try:
            while b"\r\n\r\n" not in data or len(data) < self._request_length(data):
                chunk = conn.recv(65536)
                if not chunk:
                    return
                data += chunk
            self.requests.append(data)
            if self.reply is not None:
                conn.sendall(self.reply)
                conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    @staticmethod
    def _request_length(data):
        head, _, _ = data.partition(b"\r\n\r\n")
        match = re.search(rb"Content-Length: (\d+)", head)
        return len(head) + 4 + (int(match.group(1)) if match else 0)

    def wait_requests(self, count, timeout=20):
        deadline = time.time() + timeout
        while len(self.requests) < count and time.time() < deadline:
            time.sleep(0.05)
        assert len(self.requests) >= count, self.requests

    def close(self):
        self.listener.close()
        for conn in self.connections:
            conn.close()


def logo_pixels(game, window):
    """The raw pixels of the Submit window's turning craft (129 x 65 at 40, 16)."""
    raw = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], env=game.env,
                         capture_output=True, check=True).stdout
    _, _, width, _ = game.geometry(window)
    return b"".join(raw[(y * width + 40) * 3:(y * width + 40 + 129) * 3] for y in range(16, 81))


def open_submit_window(game, port):
    with open(os.path.join(game.dir, "scores.ini"), "wb") as f:
        f.write(f"[Pilot]\r\nPass={legacy_pass('abc')}\r\n".encode())
    with open(os.path.join(game.dir, "settings.ini"), "w") as f:
        f.write(f"[ScoreServer]\nHost=127.0.0.1:{port}\n")
    game.start()
    game.sign_in("Pilot", "abc", "submit")
    window = wait_submit_window(game)
    game.type_into(window, 112, 154, "Amelia Earhart")
    return window


def a_page_that_never_answers_leaves_the_window_alive_until_the_deadline():
    page = SilentPage()
    with Display() as display:
        game = Skarrow(BINARY, display, shots=SHOTS)
        try:
            window = open_submit_window(game, page.port)
            game.click(window, 112, 180)  # Submit
            posted = time.monotonic()
            page.wait_requests(1)
            frames = []
            for n in range(4):
                frames.append(logo_pixels(game, window))
                game.screenshot(window, f"submit-waiting-{n}")
                time.sleep(1.0)
            # Ten logo ticks a second: a turning logo shows other frames a
            # second later, a frozen window the same one.
            assert len(set(frames)) >= 2, "the logo stopped turning during the post"
            game.click(window, 112, 180)  # Submit again: nothing
            game.click(window, 112, 252)  # Close: nothing
            assert game.find_window("Ready Room") == window, game.visible_windows()
            assert game.geometry(window)[3] == 275, game.geometry(window)
            box = game.wait_window("Skarrow", timeout=45)
            waited = time.monotonic() - posted
            game.screenshot(box, "submit-deadline")
            assert 29 <= waited <= 36, waited
            assert len(page.connections) == 1 and len(page.requests) == 1, page.requests
            game.key(box, "Return")
            game.wait_gone("Skarrow")
            # The window is itself again: Close leads back to the Ready Room.
            game.click(window, 112, 252)
            room = game.wait_window("Ready Room")
            assert game.geometry(room)[3] == 409, game.geometry(room)
        finally:
            game.stop()
            page.close()


def a_reply_of_a_mebibyte_shows_a_box_that_fits_the_screen():
    body = b"<p>" + b"x" * (1024 * 1024 - 7) + b"</p>"
    page = SilentPage(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    with Display() as display:
        game = Skarrow(BINARY, display, shots=SHOTS)
        try:
            window = open_submit_window(game, page.port)
            game.click(window, 112, 180)
            box = game.wait_window("Information", timeout=40)
            game.screenshot(box, "submit-long-reply")
            x, y, w, h = game.geometry(box)
            assert x >= 0 and y >= 0 and x + w <= 1024 and y + h <= 768, (x, y, w, h)
            # Most of a screenful is shown, not a line.
            assert h > 768 // 2, (x, y, w, h)
            game.key(box, "Return")
            game.wait_gone("Information")
            assert game.find_window("Ready Room") == window
        finally:
            game.stop()
            page.close()


class ScorePage:
    """The real skarrow-scores on a loopback port, with a database of its own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="skarrow-scores-e2e-")
        with socket.create_server(("127.0.0.1", 0)) as probe:
            self.port = probe.getsockname()[1]
        self.log = open(os.path.join(self.dir, "scores.log"), "w")
        self.proc = subprocess.Popen(
            [SCORES, "--listen", f"127.0.0.1:{self.port}", "--db",
             os.path.join(self.dir, "scores.db")], stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.proc.poll() is not None or time.time() > deadline:
                    raise AssertionError(f"skarrow-scores did not start: {self.output()}")
                time.sleep(0.1)

    def board(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/scores.json", timeout=10) as r:
            return json.load(r)

    def output(self):
        self.log.flush()
        with open(os.path.join(self.dir, "scores.log")) as f:
            return f.read()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)


def a_flown_game1_best_is_sent_and_verified_by_the_real_score_page():
    page = ScorePage()
    try:
        with new_player(BINARY, SHOTS, "Pilot", "abc", "game1") as game:
            with open(os.path.join(game.dir, "settings.ini"), "w") as f:
                f.write(f"[ScoreServer]\nHost=127.0.0.1:{page.port}\n")
            # Untouched, the craft hits the floor at 300; Abort keeps the best
            # and its run.
            box = game.wait_window("Information")
            game.point(box, 20, 20)
            game.xdo("key", "Tab")
            game.xdo("key", "space")
            game.wait_gone("Information")
            room = game.wait_window("Ready Room")
            assert stored_best(game, "Pilot", "score1") == 300
            assert os.path.exists(os.path.join(game.dir, "replays", "game1-best-pilot.skreplay"))

            game.click(room, 112, 320)  # Submit Scores
            window = wait_submit_window(game)
            game.type_into(window, 112, 154, "Amelia Earhart")
            game.click(window, 112, 180)
            box = game.wait_window("Information")
            game.screenshot(box, "submit-real-reply")
            # The replay goes while the box is open; the board marks it.
            deadline = time.time() + 60
            entries = []
            while time.time() < deadline:
                entries = page.board()["games"][0]["entries"]
                if entries and entries[0].get("verified"):
                    break
                time.sleep(0.5)
            game.key(box, "Return")
            game.wait_gone("Information")
            time.sleep(0.5)  # let the label paint
            game.screenshot(window, "submit-verified")
            assert [(e["user"], e["score"], e.get("verified")) for e in entries] == \
                [("Pilot", 300, True)], (entries, page.output())
    finally:
        page.stop()


sys.exit(run_checks([submit_posts_to_the_page_and_a_dead_server_gives_an_error_box,
                     a_page_that_never_answers_leaves_the_window_alive_until_the_deadline,
                     a_reply_of_a_mebibyte_shows_a_box_that_fits_the_screen,
                     a_flown_game1_best_is_sent_and_verified_by_the_real_score_page]))
