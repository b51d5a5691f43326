#!/usr/bin/python3
"""A loopback TCP proxy that cuts every connection after a number of bytes from the server, to show
what a client does when the server drops the connection in the middle of a transfer.

Usage: dropproxy.py TARGET_PORT CUT_AFTER_BYTES PORT_FILE
Listens on a free 127.0.0.1 port, writes it to PORT_FILE, forwards to 127.0.0.1:TARGET_PORT.
"""

import asyncio
import os
import sys

TARGET_PORT = int(sys.argv[1])
CUT_AFTER = int(sys.argv[2])
PORT_FILE = sys.argv[3]


async def pipe(reader, writer, limit=None):
    sent = 0
    try:
        while True:
            chunk = await reader.read(16384)
            if not chunk:
                break
            if limit is not None and sent + len(chunk) >= limit:
                writer.write(chunk[: limit - sent])
                await writer.drain()
                return True
            writer.write(chunk)
            await writer.drain()
            sent += len(chunk)
    except (ConnectionError, OSError):
        pass
    return False


async def handle(client_reader, client_writer):
    server_reader, server_writer = await asyncio.open_connection("127.0.0.1", TARGET_PORT)
    up = asyncio.create_task(pipe(client_reader, server_writer))
    down = asyncio.create_task(pipe(server_reader, client_writer, CUT_AFTER))
    await asyncio.wait([up, down], return_when=asyncio.FIRST_COMPLETED)
    for task in (up, down):
        task.cancel()
    # An abrupt end on both sides: the server sees no QUIT, the client a cut transfer.
    for w in (client_writer, server_writer):
        w.transport.abort()


async def main():
    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    with open(PORT_FILE + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(PORT_FILE + ".tmp", PORT_FILE)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
