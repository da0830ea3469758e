-- SPDX-License-Identifier: GPL-3.0-or-later
-- wrk script for server_bench.sh: every request is a valid score form as the
-- game posts it (transport masks applied), with user names drawn from a pool
-- so that players are both new and returning. One address may register only
-- 20 new names an hour, so the pool is 19 names per wrk thread: after the
-- first few requests all are returning players, the server's steady state.
-- Two wrk runs at once on one database take distinct names (BENCH_NAMES, a
-- prefix) from smaller pools (BENCH_POOL), so that they share the allowance. Each wrk thread is one running
-- game: it keeps the session cookie of its first reply and sends it back, as
-- the game's client does. Counts replies that thank.
-- thread_id, ok and thanked are globals: wrk reads and sets them per thread.

-- The masks, the path and the largest score come from the game's headers,
-- through server_bench.sh.
local Score1SendMask = tonumber(os.getenv("BENCH_MASK1"))
local Score2SendMask = tonumber(os.getenv("BENCH_MASK2"))
local SubmitPath = os.getenv("BENCH_PATH")
local MaxScore = tonumber(os.getenv("BENCH_MAX_SCORE"))
assert(Score1SendMask and Score2SendMask and SubmitPath and MaxScore, "run through server_bench.sh")
local Pool = tonumber(os.getenv("BENCH_POOL") or "19")
local Names = os.getenv("BENCH_NAMES") or "p"
-- Any 13 characters of the crypt alphabet pass; one hash for every name keeps
-- the password rule satisfied.
local Hash = "ZqBench0Hash."

local threads = {}

function setup(thread)
  thread:set("thread_id", #threads)
  table.insert(threads, thread)
end

local headers = {["Content-Type"] = "application/x-www-form-urlencoded"}

function init(args)
  ok = 0
  thanked = 0
  math.randomseed(1000 + thread_id)
end

function request()
  local user = Names .. thread_id .. "_" .. math.random(Pool)
  local score1 = bit.bxor(math.random(0, MaxScore), Score1SendMask)
  local score2 = bit.bxor(math.random(0, 2000000), Score2SendMask)
  local body = "user=" .. user .. "&pass=" .. Hash .. "&name=Bench+Player+" .. thread_id ..
               "&score1=" .. score1 .. "&score2=" .. score2
  return wrk.format("POST", SubmitPath, headers, body)
end

function response(status, reply_headers, body)
  local cookie = reply_headers["Set-Cookie"]
  if cookie and not headers["Cookie"] then
    headers["Cookie"] = string.match(cookie, "^[^;]*")
  end
  if status == 200 then
    ok = ok + 1
    if string.find(body, "Your scores are in", 1, true) then
      thanked = thanked + 1
    end
  end
end

function done(summary, latency, requests)
  local total_ok, total_thanked = 0, 0
  for _, thread in ipairs(threads) do
    total_ok = total_ok + thread:get("ok")
    total_thanked = total_thanked + thread:get("thanked")
  end
  io.write(string.format(
    "RESULT requests=%d seconds=%.3f p50_us=%d p99_us=%d ok=%d thanked=%d errors=%d\n",
    summary.requests, summary.duration / 1e6, latency:percentile(50), latency:percentile(99),
    total_ok, total_thanked,
    summary.errors.connect + summary.errors.read + summary.errors.write +
      summary.errors.status + summary.errors.timeout))
end
