"""The page's side of a pexlor.exe under Wine, for the figure scripts: which
processes belong to a prefix, the launch URL the program handed its browser,
and the cookie a page gets for it. Loopback only."""
import http.client
import os
import re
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
            found = re.search(r"http://127\.0\.0\.1:(\d+)(/_pexlor/launch\?token=[0-9a-f]+)", open(launch_file).read())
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
