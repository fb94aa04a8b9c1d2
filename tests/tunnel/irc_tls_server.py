#!/usr/bin/env python3
"""A tiny IRC server that speaks TLS, for tests of the tunnel.

It answers every "NICK name" line with the 001 welcome
":irc.vantrelix.test 001 name :Welcome to the Vantrelix test network name"
and ignores other lines. It listens on 127.0.0.1 at --port (0: a free port
chosen by the system) and, once listening, writes the port number to
--port-file. Each event goes as one line to stdout (flushed at once):

  listening PORT
  connection sni=NAME            (NAME is "-" when the client sent no SNI)
  tls-error REASON            (a refused handshake, for one)
  welcome NAME
  data COUNT                     (COUNT bytes of application data came in)
  closed                         (the client ended a connection cleanly)

It runs until it is killed (SIGTERM ends it quietly).
"""

import argparse
import os
import signal
import socket
import ssl
import sys
import threading

SERVER_NAME = "irc.vantrelix.test"


log_lock = threading.Lock()


def log(line):
    with log_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def welcome_line(nick):
    return f":{SERVER_NAME} 001 {nick} :Welcome to the Vantrelix test network {nick}\r\n"


def remember_sni(tls_socket, name, _context):
    tls_socket.sni_name = name


def serve_client(context, conn):
    try:
        conn.settimeout(10)
        with context.wrap_socket(conn, server_side=True) as tls:
            log(f"connection sni={getattr(tls, 'sni_name', None) or '-'}")
            buffer = b""
            while True:
                data = tls.recv(4096)
                if not data:
                    log("closed")
                    return
                log(f"data {len(data)}")
                buffer += data
                while b"\n" in buffer:
                    raw, buffer = buffer.split(b"\n", 1)
                    words = raw.decode("utf-8", "replace").strip().split()
                    if len(words) >= 2 and words[0].upper() == "NICK":
                        tls.sendall(welcome_line(words[1]).encode())
                        log(f"welcome {words[1]}")
    except (ssl.SSLError, OSError) as error:
        log(f"tls-error {error}")
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True, help="server certificate chain (PEM)")
    parser.add_argument("--key", required=True, help="server private key (PEM)")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", help="file that receives the port once listening")
    args = parser.parse_args()

    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.sni_callback = remember_sni

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    port = listener.getsockname()[1]
    if args.port_file:
        # Written under another name first so that a reader never sees half a number.
        with open(args.port_file + ".tmp", "w") as f:
            f.write(f"{port}\n")
        os.replace(args.port_file + ".tmp", args.port_file)
    log(f"listening {port}")

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_client, args=(context, conn), daemon=True).start()


if __name__ == "__main__":
    main()
