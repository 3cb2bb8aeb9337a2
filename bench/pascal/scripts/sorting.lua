-- Same algorithm as sorting.pas (the string list sorts with table.sort,
-- the integer array with the same script-side quicksort).
local seed = 42
local function i32(x)
  x = x & 0xFFFFFFFF
  if x >= 0x80000000 then x = x - 0x100000000 end
  return x
end
local function nextrand()
  seed = i32(seed * 1103515245 + 12345)
  return ((seed & 0xFFFFFFFF) >> 8) & 0xFFFFFF
end

local sl = {}
for i = 1, 50000 do
  sl[#sl + 1] = 'k' .. tostring(nextrand())
end
table.sort(sl, function(x, y) return x:lower() < y:lower() end)
print(sl[1] .. ' ' .. sl[#sl])

local a = {}
for i = 0, 199999 do a[i] = nextrand() end
local function quicksort(lo, hi)
  local i, j = lo, hi
  local pivot = a[(lo + hi) // 2]
  repeat
    while a[i] < pivot do i = i + 1 end
    while a[j] > pivot do j = j - 1 end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i = i + 1
      j = j - 1
    end
  until i > j
  if lo < j then quicksort(lo, j) end
  if i < hi then quicksort(i, hi) end
end
quicksort(0, 199999)
local check = 0
for i = 1, 199999 do
  if a[i - 1] > a[i] then check = check + 1 end
end
print(a[0] .. ' ' .. a[199999] .. ' ' .. check)
