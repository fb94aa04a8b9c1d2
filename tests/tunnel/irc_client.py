#!/usr/bin/env python3
"""A plain IRC client for tests: connects to HOST PORT, sends "NICK name" and
the USER line, and prints the first line that comes back (without CR LF).

Exit status: 0 when a line came back, 1 when the connection ended or
--timeout seconds passed without one, 2 when no connection could be made.
"""

import argparse
import socket
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("--nick", default="vantrelix")
    parser.add_argument("--timeout", type=float, default=10.0)
    args = parser.parse_args()

    try:
        conn = socket.create_connection((args.host, args.port), timeout=args.timeout)
    except ConnectionResetError as error:
        # The listener took the connection and dropped it at once (a tunnel
        # whose server was refused): it ended without a line.
        print(f"irc_client: {error}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"irc_client: cannot connect to {args.host}:{args.port}: {error}", file=sys.stderr)
        return 2
    with conn:
        conn.sendall(f"NICK {args.nick}\r\nUSER {args.nick} 0 * :test\r\n".encode())
        received = b""
        try:
            while b"\n" not in received:
                data = conn.recv(4096)
                if not data:
                    break
                received += data
        except OSError as error:
            print(f"irc_client: {error}", file=sys.stderr)
        if b"\n" not in received:
            return 1
        print(received.split(b"\n", 1)[0].rstrip(b"\r").decode("utf-8", "replace"))
        return 0


if __name__ == "__main__":
    sys.exit(main())
