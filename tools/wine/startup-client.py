#!/usr/bin/env python3
"""startup-client.py LAUNCH_FILE OUT_FILE: the browser's side of one start,
for startup-timing.sh. Started before the program, so that its own start is
not counted: waits for the launch file, opens the launch URL (keeping the
cookie) and asks for state_get until it is answered, on one kept connection
as a browser would. Writes the epoch times of the launch file's appearance,
of the launch page's answer and of the answered state_get, the number of
tries and the last try's first byte and whole answer in milliseconds, on one
line. Loopback only."""
import http.client
import re
import sys
import time

launch_file, out_file = sys.argv[1], sys.argv[2]
deadline = time.time() + 30
url = None
while time.time() < deadline:
    try:
        with open(launch_file, encoding="utf-8") as f:
            found = re.search(r"http://127\.0\.0\.1:(\d+)(/_pexlor/launch\?token=[0-9a-f]+)", f.read())
        if found:
            url = found
            break
    except FileNotFoundError:
        pass
    time.sleep(0.001)
if url is None:
    sys.exit("startup-client: no launch file")
launched = time.time()
port, path = int(url.group(1)), url.group(2)

connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
connection.request("GET", path)
response = connection.getresponse()
response.read()
cookie = "; ".join(value.split(";", 1)[0] for name, value in response.getheaders() if name.lower() == "set-cookie")
opened = time.time()

body = b'{"command": "state_get", "args": {}}'
headers = {"Cookie": cookie, "Origin": f"http://127.0.0.1:{port}", "Content-Type": "application/json"}
tries = 0
while time.time() < deadline:
    tries += 1
    asked = time.time()
    try:
        connection.request("POST", "/_pexlor/invoke", body, headers)
        response = connection.getresponse()
        first_byte = time.time()
        answer = response.read()
    except (ConnectionError, http.client.HTTPException):
        connection.close()
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        time.sleep(0.005)
        continue
    whole = time.time()
    if response.status == 200 and answer.startswith(b'{"resolve"'):
        with open(out_file, "w", encoding="utf-8") as f:
            f.write(f"{launched:.6f} {opened:.6f} {whole:.6f} {tries} {(first_byte - asked) * 1000:.1f} {(whole - asked) * 1000:.1f}\n")
        sys.exit(0)
    time.sleep(0.005)
sys.exit("startup-client: no answer to state_get")
