"""The settings page's side of a pexlor.exe under Wine, for the figure
scripts: which processes belong to a prefix, the launch URL the program
handed its browser, the cookie a page gets for it, and
open_host(LAUNCH_FILE) -> invoke(command, args), the resolved value, which
exits the script when a command is not answered. Loopback only."""
import http.client
import json
import os
import re
import sys
import time


def of_prefix(pid, prefix):
    """Whether process `pid` runs in the Wine prefix `prefix`."""
    try:
        env = open(f"/proc/{pid}/environ", "rb").read().split(b"\0")
    except OSError:
        return False
    return any(e in (b"WINEPREFIX=" + prefix.encode(), b"WINEPREFIX=" + os.path.realpath(prefix).encode()) for e in env)


def launch_url(launch_file, seconds):
    """(port, path) of the launch URL once the launch file names one; None after `seconds`."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with open(launch_file, encoding="utf-8") as f:
                found = re.search(r"http://127\.0\.0\.1:(\d+)(/_pexlor/launch\?token=[0-9a-f]+)", f.read())
            if found:
                return int(found.group(1)), found.group(2)
        except FileNotFoundError:
            pass
        time.sleep(0.1)
    return None


def open_window(port, path):
    """Opens the launch URL as the browser would; the session cookie it set."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    connection.request("GET", path)
    response = connection.getresponse()
    response.read()
    connection.close()
    return "; ".join(v.split(";", 1)[0] for k, v in response.getheaders() if k.lower() == "set-cookie")


def open_host(launch_file, timeout=120):
    url = launch_url(launch_file, timeout)
    if url is None:
        sys.exit("no launch file")
    port = url[0]
    cookie = open_window(*url)

    def invoke(command, args=None):
        # A connection of its own: the host may close the launch page's one.
        body = json.dumps({"command": command, "args": args or {}}).encode()
        headers = {"Cookie": cookie, "Origin": f"http://127.0.0.1:{port}", "Content-Type": "application/json"}
        for _ in range(50):
            asking = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            try:
                asking.request("POST", "/_pexlor/invoke", body, headers)
                response = asking.getresponse()
                answer = response.read()
            except (ConnectionError, http.client.HTTPException):
                time.sleep(0.1)
                continue
            finally:
                asking.close()
            if response.status == 200 and answer.startswith(b'{"resolve"'):
                return json.loads(answer)["resolve"]
            time.sleep(0.1)
        sys.exit(f"{command} was not answered")

    return invoke
