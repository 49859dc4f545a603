#!/usr/bin/env python3
"""A stand-in for the hosted POS service on a loopback address, over https.

Usage: fake_pos.py ADDRESS PORT CERT KEY PAGE FOLDER
GET /NAME serves the plain file NAME from FOLDER, else from PAGE's folder; every other GET
(the root, a query, an unknown name) serves PAGE. A POST to /report writes its body to
FOLDER/report.json, a POST to /report/NAME to FOLDER/NAME.json.
"""
import http.server
import os
import re
import ssl
import sys
import urllib.parse

address, port, cert, key, page, folder = sys.argv[1:7]
page_folder = os.path.dirname(os.path.abspath(page))
plain_name = re.compile(r'^[A-Za-z0-9_-]+(\.[A-Za-z0-9]+)?$')
types = {'.html': 'text/html; charset=utf-8', '.json': 'application/json'}


def write_atomically(path, data):
    with open(path + '.part', 'wb') as f:
        f.write(data)
    os.replace(path + '.part', path)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = page
        name = urllib.parse.urlsplit(self.path).path.lstrip('/')
        if plain_name.match(name):
            for base in (folder, page_folder):
                if os.path.isfile(os.path.join(base, name)):
                    path = os.path.join(base, name)
                    break
        with open(path, 'rb') as f:
            body = f.read()
        self.send_response(200)
        self.send_header('Content-Type', types.get(os.path.splitext(path)[1], 'application/octet-stream'))
        self.send_header('Cache-Control', 'no-store')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        data = self.rfile.read(length)
        name = urllib.parse.urlsplit(self.path).path
        if name == '/report':
            write_atomically(os.path.join(folder, 'report.json'), data)
        elif name.startswith('/report/') and re.match(r'^[A-Za-z0-9_-]+$', name[8:]):
            write_atomically(os.path.join(folder, name[8:] + '.json'), data)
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
