"""The listening side shared by the scripted servers of this folder."""

import os
import socket


def serve_forever(base, serve, nodelay=False):
    """Listens on 127.0.0.1 at a free port, written to base/port once it listens, and hands the
    connections to serve one after the other until killed."""
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(4)
    with open(os.path.join(base, "port.tmp"), "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(os.path.join(base, "port.tmp"), os.path.join(base, "port"))
    while True:
        conn, _ = srv.accept()
        if nodelay:
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            serve(conn)
        except OSError:
            pass
        finally:
            conn.close()
