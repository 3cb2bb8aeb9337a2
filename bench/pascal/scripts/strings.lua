-- Same algorithm as strings.pas: plain finds, 1-based substrings, concatenation.
local total = 0
for i = 1, 20000 do
  local s = ''
  for p = 1, 20 do
    s = s .. 'item' .. tostring(p) .. ','
  end
  local count = 0
  local acc = ''
  while #s > 0 do
    local p = string.find(s, ',', 1, true) or 0
    local word = string.sub(s, 1, p - 1)
    s = string.sub(s, p + 1, p + (#s - p))
    if string.find(word, '1', 1, true) then
      count = count + 1
      acc = acc .. string.sub(word, 5, 6)
    end
  end
  total = total + count + #acc
end
print(total)
