// The Lua scripts the Redis store runs (docs/cloud-scale.md, "Scripts").
//
// Key layout under a prefix P (default "qm:"); a unit is a location of
// depth 2 ("games/g1": the whole subtree as JSON), or a leaf at depth 0 or 1:
//   P u:<unit>   hash {v: sequence of the last commit that changed it, d: JSON}
//   P i:         set of the first-level keys that hold anything
//   P i:<key>    set of the second-level keys under <key>
//   P iv:<key>   sequence of the last change of that set ("" for P i:)
//   P seq        the commit counter
//   P lease:<name>  a lease (Lease scripts), "<holder>:<fencing token>"
//   P c:<unit>   the channel each commit that changes the unit publishes on
//
// fetch   ARGV: P, then locations ("" root, "a", "a/b"). Returns, flat,
//         ("u", unit, version, JSON or "") for every unit at, above or below
//         each location, and ("i", key, version, "") for every set it read.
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
local out = {}
local seen = {}
local function unit(path)
  if seen['u' .. path] then return end
  seen['u' .. path] = true
  local r = redis.call('HMGET', p .. 'u:' .. path, 'v', 'd')
  out[#out + 1] = 'u'; out[#out + 1] = path; out[#out + 1] = r[1] or '0'; out[#out + 1] = r[2] or ''
end
local function index(path)
  if seen['i' .. path] then return end
  seen['i' .. path] = true
  out[#out + 1] = 'i'; out[#out + 1] = path; out[#out + 1] = redis.call('GET', p .. 'iv:' .. path) or '0'; out[#out + 1] = ''
end
for a = 2, #ARGV do
  local path = ARGV[a]
  unit('')
  if path == '' then
    index('')
    for _, f in ipairs(redis.call('SMEMBERS', p .. 'i:')) do
      unit(f); index(f)
      for _, m in ipairs(redis.call('SMEMBERS', p .. 'i:' .. f)) do unit(f .. '/' .. m) end
    end
  else
    local slash = string.find(path, '/', 1, true)
    if slash then
      unit(string.sub(path, 1, slash - 1)); unit(path)
    else
      unit(path); index(path)
      for _, m in ipairs(redis.call('SMEMBERS', p .. 'i:' .. path)) do unit(path .. '/' .. m) end
    end
  end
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
for _ = 1, w do
  local path, data = ARGV[i], ARGV[i + 1]
  i = i + 2
  local key = p .. 'u:' .. path
  local slash = string.find(path, '/', 1, true)
  if data == '' then
    redis.call('DEL', key)
    if slash then
      local f = string.sub(path, 1, slash - 1)
      if redis.call('SREM', p .. 'i:' .. f, string.sub(path, slash + 1)) == 1 then
        bump(f)
        if redis.call('SCARD', p .. 'i:' .. f) == 0 and redis.call('EXISTS', p .. 'u:' .. f) == 0 then
          if redis.call('SREM', p .. 'i:', f) == 1 then bump('') end
        end
      end
    elseif path ~= '' then
      if redis.call('SCARD', p .. 'i:' .. path) == 0 and redis.call('SREM', p .. 'i:', path) == 1 then bump('') end
    end
  else
    redis.call('HSET', key, 'v', seq, 'd', data)
    if slash then
      local f = string.sub(path, 1, slash - 1)
      if redis.call('SADD', p .. 'i:' .. f, string.sub(path, slash + 1)) == 1 then bump(f) end
      if redis.call('SADD', p .. 'i:', f) == 1 then bump('') end
    elseif path ~= '' then
      if redis.call('SADD', p .. 'i:', path) == 1 then bump('') end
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
