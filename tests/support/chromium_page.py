# Drives headless Chromium over its DevTools protocol for the web receiver's tests: loads
# http://127.0.0.1:PORT/index.wrx, evaluates READY (a JavaScript condition) every half second
# until it holds (at most a minute), saves a screenshot to SHOT and prints, for every NAME=EXPR
# that follows, a line "NAME <json>" with the JSON text the expression returns.
# Arguments: PORT SHOT READY NAME=EXPR...
import asyncio, base64, json, re, shutil, subprocess, sys, tempfile, time, urllib.request, websockets

port, shot, ready = sys.argv[1], sys.argv[2], sys.argv[3]
reports = [a.split("=", 1) for a in sys.argv[4:]]
profile = tempfile.mkdtemp()
browser = subprocess.Popen(["/usr/bin/chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
                            "--autoplay-policy=no-user-gesture-required", "--remote-debugging-port=0",
                            "--user-data-dir=" + profile, "--window-size=900,700", "about:blank"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

async def main():
    endpoint = None
    deadline = time.time() + 60
    while endpoint is None and time.time() < deadline:
        m = re.search(r"DevTools listening on ws://([^/]+)/", browser.stderr.readline())
        if m:
            endpoint = m.group(1)
    pages = json.load(urllib.request.urlopen("http://%s/json/list" % endpoint))
    target = [p for p in pages if p["type"] == "page"][0]
    async with websockets.connect(target["webSocketDebuggerUrl"], max_size=None) as dev:
        ids = iter(range(1, 1000000))

        async def call(method, **params):
            n = next(ids)
            await dev.send(json.dumps({"id": n, "method": method, "params": params}))
            while True:
                answer = json.loads(await dev.recv())
                if answer.get("id") == n:
                    return answer.get("result", {})

        async def evaluate(expression):
            r = await call("Runtime.evaluate", expression=expression, returnByValue=True)
            return r.get("result", {}).get("value")

        await call("Page.enable")
        await call("Page.navigate", url="http://127.0.0.1:%s/index.wrx" % port)
        for _ in range(120):
            await asyncio.sleep(0.5)
            if await evaluate("!!(" + ready + ")"):
                break
        values = [(name, await evaluate(expression)) for name, expression in reports]
        shotData = await call("Page.captureScreenshot", format="png")
        with open(shot, "wb") as f:
            f.write(base64.b64decode(shotData["data"]))
        for name, value in values:
            print(name, json.dumps(json.loads(value or "{}")))

try:
    asyncio.run(main())
finally:
    browser.kill()
    browser.wait()
    shutil.rmtree(profile, ignore_errors=True)
