#!/usr/bin/env python3
"""Runs a command with a private CUPS scheduler whose raw queues send their jobs to loopback
listeners, so a Windows program under Wine prints through Wine's spooler into a file.

  printer_fixture.py --printer NAME [--printer NAME ...] [--default NAME] -- COMMAND ...

Each job a listener receives is written whole to $TABRO_TEST_CAPTURE_DIR/NAME-N.bin
(N = 1, 2, ...), renamed into place once the connection has ended; NAME-N.title, written
before it, holds the job's name as the scheduler knows it. The scheduler, its folder and the
listeners are gone when the command has ended; the command gets at most 50 s.
"""
import argparse
import csv
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

PR_SET_PDEATHSIG = 1

# The queue's jobs that are not done yet, with their names and states.
GET_JOBS = """{
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name $user
  ATTR keyword which-jobs not-completed
  ATTR keyword requested-attributes job-name,job-state
  DISPLAY job-name
  DISPLAY job-state
}
"""


def die_with_parent():
    # The scheduler goes with this driver, even when the driver is killed.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def processing_job_name(queue_uri, get_jobs):
    # The scheduler's backend is connected to the listener, so the queue's job in processing
    # is the one whose bytes are arriving; only jobs not done yet still show their name.
    answer = subprocess.run(["ipptool", "-c", queue_uri, get_jobs], capture_output=True, text=True)
    for row in csv.reader(answer.stdout.splitlines()[1:]):
        if len(row) == 2 and row[1] == "processing":
            return row[0]
    return ""


def capture(listener, name, folder, queue_uri, get_jobs):
    count = 0
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        count += 1
        with open(os.path.join(folder, f"{name}-{count}.title"), "w") as out:
            out.write(processing_job_name(queue_uri, get_jobs))
        with connection:
            data = bytearray()
            while chunk := connection.recv(65536):
                data += chunk
        partial = os.path.join(folder, f".{name}-{count}.part")
        with open(partial, "wb") as out:
            out.write(data)
        os.rename(partial, os.path.join(folder, f"{name}-{count}.bin"))


def start_cupsd(root):
    for sub in ("etc/ppd", "run", "spool/tmp", "cache", "state", "log"):
        os.makedirs(os.path.join(root, sub))
    # The scheduler's helpers run as lp and must reach the folder.
    os.chmod(root, 0o755)
    os.chmod(os.path.join(root, "spool/tmp"), 0o1777)
    sock = os.path.join(root, "run/cups.sock")
    with open(os.path.join(root, "etc/cupsd.conf"), "w") as f:
        f.write(f"LogLevel info\nListen {sock}\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                "<Location />\nOrder allow,deny\nAllow localhost\n</Location>\n"
                "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
    with open(os.path.join(root, "etc/cups-files.conf"), "w") as f:
        f.write(f"User lp\nGroup lp\nSystemGroup root\nServerRoot {root}/etc\nRequestRoot {root}/spool\n"
                f"TempDir {root}/spool/tmp\nCacheDir {root}/cache\nStateDir {root}/state\n"
                f"ErrorLog {root}/log/error_log\nAccessLog {root}/log/access_log\nPageLog {root}/log/page_log\n")
    cupsd = subprocess.Popen(
        ["/usr/sbin/cupsd", "-f", "-c", f"{root}/etc/cupsd.conf", "-s", f"{root}/etc/cups-files.conf"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=die_with_parent)
    for _ in range(200):
        if os.path.exists(sock):
            return cupsd, sock
        time.sleep(0.025)
    cupsd.terminate()
    cupsd.wait()
    raise RuntimeError("cupsd did not start")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--printer", action="append", default=[])
    parser.add_argument("--default")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    root = tempfile.mkdtemp(prefix="tabro-wine-cupsd-")
    captures = os.path.join(root, "captures")
    os.makedirs(captures)
    cupsd = None
    listeners = []
    try:
        cupsd, sock = start_cupsd(root)
        env = dict(os.environ, CUPS_SERVER=sock, TABRO_TEST_CAPTURE_DIR=captures)
        # No printer choice of the machine's own may leak in.
        env.pop("PRINTER", None)
        env.pop("LPDEST", None)
        get_jobs = os.path.join(root, "get-jobs.test")
        with open(get_jobs, "w") as f:
            f.write(GET_JOBS)
        for name in args.printer:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen()
            listeners.append(listener)
            queue_uri = f"ipp://{urllib.parse.quote(sock, safe='')}/printers/{name}"
            threading.Thread(target=capture, args=(listener, name, captures, queue_uri, get_jobs),
                             daemon=True).start()
            port = listener.getsockname()[1]
            subprocess.run(["/usr/sbin/lpadmin", "-p", name, "-E", "-v", f"socket://127.0.0.1:{port}"],
                           env=env, check=True, stderr=subprocess.DEVNULL)
        if args.default:
            subprocess.run(["/usr/sbin/lpadmin", "-d", args.default], env=env, check=True)
        try:
            return subprocess.run(command, env=env, timeout=50).returncode
        except subprocess.TimeoutExpired:
            print("printer_fixture: the command did not end within 50 s", file=sys.stderr)
            return 1
    finally:
        for listener in listeners:
            listener.close()
        if cupsd:
            cupsd.terminate()
            cupsd.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
