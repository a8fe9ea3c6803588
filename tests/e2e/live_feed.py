"""The live market's feed: a WebSocket server on loopback that sends every connected
page the same update 20 times a second (the newest one-second candle, a 2x20 order
book and the trades since the last update), each stamped with its send time
(milliseconds since the epoch, the clock of the pages' Date.now()). A page that
connects first gets a snapshot: 5000 one-second candles of history and the last 50
trades.

The market is a seeded random walk, so every run sees the same kind of prices.
WebSocket framing comes from the websockets package (Debian's python3-websockets);
its asyncio server runs on a thread of its own."""
import asyncio
import json
import random
import threading
import time

import websockets

UPDATES_PER_SECOND = 20
HISTORY_CANDLES = 5000
BOOK_LEVELS = 20
TAPE_TRADES = 50
TICK = 0.01


class Market:
    """The prices behind the feed: candles of one second, a book and trades."""

    def __init__(self, now, seed=1):
        self.random = random.Random(seed)
        self.price = 64000.0
        self.candles = []
        first = int(now) - HISTORY_CANDLES
        for second in range(first, int(now)):
            self.candles.append(self._history_candle(second))
        self.trades = []
        self.seq = 0

    def _step(self, scale=6.0):
        self.price = max(1000.0, round(self.price + self.random.gauss(0, scale), 2))
        return self.price

    def _history_candle(self, second):
        o = self.price
        prices = [self._step() for _ in range(4)]
        return [second, o, max(o, *prices), min(o, *prices), prices[-1], round(self.random.uniform(5, 40), 3)]

    def book(self):
        mid = self.price
        bids = [[round(mid - TICK * 50 * (i + 1), 2), round(self.random.uniform(0.01, 4), 4)]
                for i in range(BOOK_LEVELS)]
        asks = [[round(mid + TICK * 50 * (i + 1), 2), round(self.random.uniform(0.01, 4), 4)]
                for i in range(BOOK_LEVELS)]
        return {"bids": bids, "asks": asks}

    def advance(self, now):
        """One update at `now` (seconds since the epoch): new trades move the newest candle,
        or start the next one when its second has come."""
        second = int(now)
        if second > self.candles[-1][0]:
            close = self.candles[-1][4]
            self.candles.append([second, close, close, close, close, 0.0])
            del self.candles[:-HISTORY_CANDLES]
        candle = self.candles[-1]
        fresh = []
        for _ in range(self.random.randint(1, 3)):
            price = self._step(3.0)
            size = round(self.random.uniform(0.001, 1.5), 4)
            fresh.append([round(now * 1000), price, size, "buy" if self.random.random() < 0.5 else "sell"])
            candle[2] = max(candle[2], price)
            candle[3] = min(candle[3], price)
            candle[4] = price
            candle[5] = round(candle[5] + size, 4)
        self.trades = (self.trades + fresh)[-TAPE_TRADES:]
        self.seq += 1
        return {"type": "update", "seq": self.seq, "candle": list(candle), "book": self.book(), "trades": fresh}

    def snapshot(self):
        return {"type": "snapshot", "seq": self.seq, "candles": self.candles, "book": self.book(),
                "trades": self.trades}


def stamped(message):
    """The message as sent: with its send time, taken as late as possible."""
    return json.dumps({**message, "t": time.time() * 1000}, separators=(",", ":"))


class LiveFeed:
    """The feed's server on 127.0.0.1 and a free port, started at once; close() ends it."""

    def __init__(self, host="127.0.0.1"):
        self.market = Market(time.time())
        self.clients = set()
        self.sent = 0
        self._loop = asyncio.new_event_loop()
        self._ready = threading.Event()
        self._stopping = None
        self._error = None
        self.port = None
        self._thread = threading.Thread(target=self._run, args=(host,), daemon=True, name="live-feed")
        self._thread.start()
        if not self._ready.wait(30) or self._error:
            raise RuntimeError(f"the live feed did not start: {self._error!r}")

    @property
    def url(self):
        return f"ws://127.0.0.1:{self.port}/feed"

    def close(self):
        if self._stopping is not None and not self._loop.is_closed():
            self._loop.call_soon_threadsafe(self._stopping.set)
        self._thread.join(timeout=10)

    def _run(self, host):
        asyncio.set_event_loop(self._loop)
        try:
            self._loop.run_until_complete(self._serve(host))
        except Exception as error:  # told to the starter through _error
            self._error = error
            self._ready.set()
        finally:
            self._loop.close()

    async def _serve(self, host):
        self._stopping = asyncio.Event()
        # No compression: the pages' cost is the subject, not inflating frames.
        async with websockets.serve(self._client, host, 0, compression=None, max_size=None) as server:
            self.port = next(iter(server.sockets)).getsockname()[1]
            self._ready.set()
            ticker = asyncio.ensure_future(self._tick())
            await self._stopping.wait()
            ticker.cancel()

    async def _client(self, connection, *_path):
        # Added before the snapshot goes, so no update falls between the two.
        self.clients.add(connection)
        try:
            await connection.send(stamped(self.market.snapshot()))
            async for _ in connection:  # the pages send nothing; this waits for the close
                pass
        except websockets.ConnectionClosed:
            pass
        finally:
            self.clients.discard(connection)

    async def _tick(self):
        """An update every 1/UPDATES_PER_SECOND s on a fixed schedule: a late tick is not
        made up for with a burst."""
        loop = asyncio.get_running_loop()
        period = 1 / UPDATES_PER_SECOND
        due = loop.time()
        while True:
            due += period
            now = loop.time()
            if due < now:
                due = now
            await asyncio.sleep(due - now)
            message = self.market.advance(time.time())
            if self.clients:
                websockets.broadcast(self.clients, stamped(message))
                self.sent += 1


if __name__ == "__main__":
    feed = LiveFeed()
    print(feed.url, flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        feed.close()
