// The Lua scripts the Redis store runs (docs/cloud-scale.md, "Scripts").
//
// Key layout under a prefix P (default "qm:"); a unit is a location of
// depth 2 ("games/g1": the whole subtree as JSON), of depth 3 under the
// deep keys ("match/en_US/u1"), or a leaf above that depth:
//   P u:<unit>   hash {v: sequence of the last commit that changed it, d: JSON}
//   P i:         set of the first-level keys that hold anything
//   P i:<loc>    set of the keys below <loc> (above the units) that hold anything
//   P iv:<loc>   sequence of the last change of that set ("" for P i:)
//   P seq        the commit counter
//   P lease:<name>  a lease (Lease scripts), "<holder>:<fencing token>"
//   P c:<unit>   the channel each commit that changes the unit publishes on
//
// fetch   ARGV: P, the deep keys ("match"), K, K x (unit, version the
//         caller has), then locations cut at their unit ("" root, "a",
//         "a/b"). Returns, flat, ("u", unit, version, JSON or "") for every
//         unit at, above or below each location ("k", unit, version, "" when
//         the caller has that version already), and ("i", key, version, "")
//         for every set it read.
// commit  ARGV: P, N, N x (kind, name, expected version) with kind "u"
//         (unit), "i" (set) or "l" (a lease that must hold that value),
//         W, W x (unit, JSON or "" to delete), the message without its
//         sequence. Returns 0 when a unit or set changed since it was read,
//         -1 when a lease is not held, else the new sequence; the sets
//         follow the units, and the message {"s":<sequence>,...} is
//         published on the channel of every changed unit.
#pragma once

namespace cloud::redis_scripts {

inline constexpr const char* kFetch = R"lua(
local p = ARGV[1]
local deep = {}
for k in string.gmatch(ARGV[2], '[^,]+') do deep[k] = true end
local function depthOf(path)
  if path == '' then return 0 end
  local n = 1
  for _ in string.gmatch(path, '/') do n = n + 1 end
  return n
end
local function fullDepth(path)
  if deep[string.match(path, '^[^/]*')] then return 3 end
  return 2
end
local known = {}
local n = tonumber(ARGV[3])
for k = 1, n do known[ARGV[2 + 2 * k]] = ARGV[3 + 2 * k] end
local out = {}
local seen = {}
local function unit(path)
  if seen['u' .. path] then return end
  seen['u' .. path] = true
  local r = redis.call('HMGET', p .. 'u:' .. path, 'v', 'd')
  if r[1] and known[path] == r[1] then
    out[#out + 1] = 'k'; out[#out + 1] = path; out[#out + 1] = r[1]; out[#out + 1] = ''
    return
  end
  out[#out + 1] = 'u'; out[#out + 1] = path; out[#out + 1] = r[1] or '0'; out[#out + 1] = r[2] or ''
end
local function below(prefix)
  if seen['i' .. prefix] then return end
  seen['i' .. prefix] = true
  out[#out + 1] = 'i'; out[#out + 1] = prefix; out[#out + 1] = redis.call('GET', p .. 'iv:' .. prefix) or '0'; out[#out + 1] = ''
  local base = prefix == '' and '' or prefix .. '/'
  for _, m in ipairs(redis.call('SMEMBERS', p .. 'i:' .. prefix)) do
    local child = base .. m
    unit(child)
    if depthOf(child) < fullDepth(child) then below(child) end
  end
end
for a = 4 + 2 * n, #ARGV do
  local path = ARGV[a]
  unit('')
  local prefix = ''
  for key in string.gmatch(path, '[^/]+') do
    prefix = prefix == '' and key or prefix .. '/' .. key
    unit(prefix)
  end
  if depthOf(path) < fullDepth(path) then below(path) end
end
return out
)lua";

inline constexpr const char* kCommit = R"lua(
local p = ARGV[1]
local n = tonumber(ARGV[2])
local i = 3
for _ = 1, n do
  local kind, name, v = ARGV[i], ARGV[i + 1], ARGV[i + 2]
  i = i + 3
  if kind == 'l' then
    if redis.call('GET', p .. 'lease:' .. name) ~= v then return -1 end
  else
    local cur
    if kind == 'u' then cur = redis.call('HGET', p .. 'u:' .. name, 'v') else cur = redis.call('GET', p .. 'iv:' .. name) end
    if (cur or '0') ~= v then return 0 end
  end
end
local seq = redis.call('INCR', p .. 'seq')
local w = tonumber(ARGV[i]); i = i + 1
local msg = '{"s":' .. seq .. ',' .. ARGV[i + 2 * w]
local function bump(name) redis.call('SET', p .. 'iv:' .. name, seq) end
local function parentOf(path)
  local at = string.match(path, '^.*()/')
  if at then return string.sub(path, 1, at - 1), string.sub(path, at + 1) end
  return '', path
end
for _ = 1, w do
  local path, data = ARGV[i], ARGV[i + 1]
  i = i + 2
  local key = p .. 'u:' .. path
  if data == '' then
    redis.call('DEL', key)
    -- Up the sets while the location holds nothing any more.
    local child = path
    while child ~= '' do
      if redis.call('EXISTS', p .. 'u:' .. child) == 1 or redis.call('SCARD', p .. 'i:' .. child) > 0 then break end
      local parent, name = parentOf(child)
      if redis.call('SREM', p .. 'i:' .. parent, name) == 0 then break end
      bump(parent)
      child = parent
    end
  else
    redis.call('HSET', key, 'v', seq, 'd', data)
    local child = path
    while child ~= '' do
      local parent, name = parentOf(child)
      if redis.call('SADD', p .. 'i:' .. parent, name) == 0 then break end
      bump(parent)
      child = parent
    end
  end
  redis.call('PUBLISH', p .. 'c:' .. path, msg)
end
return seq
)lua";

// Lease scripts: ARGV P, name, holder, time to live (ms).
// acquire: takes a free lease with a new fencing token (SET NX PX) or
// renews one this holder has; returns the token, or 0 when another holds it.
inline constexpr const char* kLeaseAcquire = R"lua(
local key = ARGV[1] .. 'lease:' .. ARGV[2]
local cur = redis.call('GET', key)
if cur then
  local holder, token = string.match(cur, '^(.*):(%d+)$')
  if holder == ARGV[3] then
    redis.call('PEXPIRE', key, ARGV[4])
    return tonumber(token)
  end
  return 0
end
local token = redis.call('INCR', ARGV[1] .. 'lease-token:' .. ARGV[2])
redis.call('SET', key, ARGV[3] .. ':' .. token, 'NX', 'PX', ARGV[4])
return token
)lua";

// release: ARGV P, name, "<holder>:<token>"; drops the lease if it is that one.
inline constexpr const char* kLeaseRelease = R"lua(
local key = ARGV[1] .. 'lease:' .. ARGV[2]
if redis.call('GET', key) == ARGV[3] then redis.call('DEL', key) return 1 end
return 0
)lua";

}  // namespace cloud::redis_scripts
