#!/usr/bin/env python3
"""The terminal host over a real ssh, end to end: Debian's sshd on 127.0.0.1
with a host key and an authorized key of its own in a scratch folder, the
client through a proxy that carries 9.6 KB a second each way and buffers
without limit. After a 10-second flight B (the view following the craft),
q typed at the client shows the farewell there within 1.5 s.

  terminal_ssh_e2e.py SKYLOOM
"""

import getpass
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_link  # noqa: E402

RATE = 9600
SSHD = "/usr/sbin/sshd"


def skip(message):
    if os.environ.get("CI"):
        print(f"FAIL: {message}", file=sys.stderr)
        sys.exit(1)
    print(f"SKIP: {message}")
    sys.exit(77)


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def main():
    binary = os.path.realpath(sys.argv[1])
    for tool in (SSHD, shutil.which("ssh"), shutil.which("ssh-keygen")):
        if tool is None or not os.access(tool, os.X_OK):
            skip("openssh-server and openssh-client are not installed")
    scratch = tempfile.mkdtemp()
    sshd = None
    try:
        for key in ("host_key", "client_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            os.path.join(scratch, key)], check=True)
        shutil.copy(os.path.join(scratch, "client_key.pub"),
                    os.path.join(scratch, "authorized_keys"))
        port = free_port()
        config = os.path.join(scratch, "sshd_config")
        with open(config, "w") as out:
            out.write(f"""Port {port}
ListenAddress 127.0.0.1
HostKey {scratch}/host_key
AuthorizedKeysFile {scratch}/authorized_keys
PidFile none
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
PrintMotd no
PrintLastLog no
LogLevel ERROR
""")
        if os.geteuid() == 0:
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)  # its privilege separation
        sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", config],
                                stderr=open(os.path.join(scratch, "sshd.log"), "w"))
        deadline = time.monotonic() + 10
        while not listening(port):
            if sshd.poll() is not None or time.monotonic() > deadline:
                with open(os.path.join(scratch, "sshd.log")) as log:
                    fail(f"sshd did not start: {log.read()}")
            time.sleep(0.1)

        proxy = (f"{sys.executable} {os.path.dirname(os.path.abspath(__file__))}"
                 f"/terminal_link.py throttle 127.0.0.1 {port} {RATE}")
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        env.pop("LC_ALL", None)

        def command(trace):
            remote = (f"exec env LANG=C.UTF-8 {binary} --terminal "
                      f"--keys 'x @2 a f <up> <left>' --trace {trace}")
            return ["ssh", "-F", "/dev/null", "-i", os.path.join(scratch, "client_key"),
                    "-o", "UserKnownHostsFile=/dev/null", "-o", "StrictHostKeyChecking=no",
                    "-o", "LogLevel=ERROR", "-o", f"ProxyCommand={proxy}", "-tt",
                    "-p", str(port), f"{getpass.getuser()}@127.0.0.1", remote]

        seen = terminal_link.quit_flight_b(command, 24, 80, 0, 0.0, flight_seconds=10,
                                           budget=30, env=env)
        what = f"ssh at {RATE} bytes/s, 80 x 24"
        if "failure" in seen:
            fail(f"{what}: {seen['failure']}; {seen.get('stderr', '')}")
        if seen["key_latency"] is None or seen["key_latency"] > 1.5:
            fail(f"{what}: q did not show the farewell within 1.5 s ({seen['key_latency']})")
        if not seen["quit_recorded"]:
            fail(f"{what}: the trace does not end on the quit")
        print(f"ok: {what}: the farewell {seen['key_latency']:.2f} s after q, "
              f"longest freeze {seen['longest_freeze']:.2f} s, {seen['screens']} screens")
    finally:
        if sshd is not None:
            sshd.terminate()
            sshd.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
