#!/usr/bin/env python3
"""A stand-in for the hosted POS page on a loopback address, over https.

Usage: fake_pos.py ADDRESS PORT CERT KEY PAGE REPORT
Serves PAGE for every GET and writes the body of a POST to /report into REPORT.
"""
import http.server
import os
import ssl
import sys

address, port, cert, key, page, report = sys.argv[1:7]
with open(page, 'rb') as f:
    body = f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Cache-Control', 'no-store')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        data = self.rfile.read(length)
        if self.path == '/report':
            with open(report + '.part', 'wb') as f:
                f.write(data)
            os.replace(report + '.part', report)
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer((address, int(port)), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print('listening', flush=True)
server.serve_forever()
