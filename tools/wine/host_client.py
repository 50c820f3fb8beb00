"""The settings page's side of the loopback host, for the Wine scripts:
open_host(LAUNCH_FILE) waits for the launch file, opens its launch URL
(keeping the cookie) and returns invoke(command, args) -> the resolved
value, which exits the script when a command is not answered. Loopback only."""
import http.client
import json
import re
import sys
import time


def open_host(launch_file, timeout=120):
    deadline = time.time() + timeout
    url = None
    while time.time() < deadline and url is None:
        try:
            with open(launch_file, encoding="utf-8") as f:
                url = re.search(r"http://127\.0\.0\.1:(\d+)(/_pexlor/launch\?token=[0-9a-f]+)", f.read())
        except FileNotFoundError:
            pass
        time.sleep(0.1)
    if url is None:
        sys.exit("no launch file")
    port = int(url.group(1))
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", url.group(2))
    response = connection.getresponse()
    response.read()
    connection.close()
    cookie = "; ".join(v.split(";", 1)[0] for k, v in response.getheaders() if k.lower() == "set-cookie")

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
