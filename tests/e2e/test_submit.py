"""Score submission from the real Submit window to a loopback score page."""
import http.server
import os
import re
import sys
import threading
import urllib.parse

from e2e_lib import Display, Skarrow, legacy_pass, run_checks

BINARY, SHOTS = sys.argv[1], sys.argv[2]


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
            window = game.wait_window("Ready Room")
            assert game.visible_windows() == ["Ready Room"], game.visible_windows()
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


sys.exit(run_checks([submit_posts_to_the_page_and_a_dead_server_gives_an_error_box]))
