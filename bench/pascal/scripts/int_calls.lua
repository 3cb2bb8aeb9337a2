-- Same algorithm as int_calls.pas, with Pascal's 32-bit wraparound.
local function i32(x)
  x = x & 0xFFFFFFFF
  if x >= 0x80000000 then x = x - 0x100000000 end
  return x
end

local function mix(h, v)
  return i32(i32(h ~ v) * 16777619 + ((h & 0xFFFFFFFF) >> 7))
end

local function fib(n)
  if n < 2 then return n end
  return i32(fib(n - 1) + fib(n - 2))
end

local h = -2128831035
for i = 1, 3000000 do
  h = mix(h, i)
end
print(h)
print(fib(27))
