"""A small HTTPS file server for the update tests.

Serves the folder ROOT on 127.0.0.1 at a free port, which it writes to PORT_FILE once it
listens, until the test that started it ends: LIFELINE_FD is the read end of a pipe whose
write end only that test holds. A file "<path>.status" makes the server answer "<path>" with that status and no
body. Every request is appended to LOG_FILE as "path<TAB>Accept header".
"""
import http.server
import os
import ssl
import sys
import threading

root, cert, key, port_file, log_file, lifeline = sys.argv[1:7]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def do_GET(self):
        with open(log_file, "a") as log:
            log.write(f"{self.path}\t{self.headers.get('Accept', '')}\n")
        status_file = os.path.join(root, self.path.lstrip("/") + ".status")
        if os.path.exists(status_file):
            with open(status_file) as f:
                self.send_response(int(f.read().strip()))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()

    def log_message(self, *args):
        pass


def follow_test(fd):
    # The test may die without stopping us; its end closes the pipe, however it ends.
    while os.read(fd, 1):
        pass
    os._exit(0)


threading.Thread(target=follow_test, args=(int(lifeline),), daemon=True).start()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
