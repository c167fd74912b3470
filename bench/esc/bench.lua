-- The same programs as bench.esc. The loops are written as bench.esc writes them: a test,
-- the body and a step; the string is built by appending pieces and joining once; arrays
-- count from 1, as Lua's do.
function fibr(n) if n < 2 then return n end return fibr(n - 1) + fibr(n - 2) end
local cases = {
  fib = function() return fibr(27) end,
  loop = function() local s = 0 local i = 0 while i < 10000000 do s = s + i i = i + 1 end return s end,
  string = function() local t = {} for i = 1, 100000 do t[#t + 1] = "a" end return #table.concat(t) end,
  map = function() local m = {} local n = 0 for i = 0, 99999 do m[i] = i end for _ in pairs(m) do n = n + 1 end return n end,
  array = function()
    local a = {} local i = 1
    while i <= 100000 do a[i] = i - 1 i = i + 1 end
    local s = 0 local r = 0
    while r < 20 do
      i = 1
      while i <= 100000 do a[i] = a[i] + r s = s + a[i] i = i + 1 end
      r = r + 1
    end
    return s
  end,
  keys = function()
    local k = {} local i = 1
    while i <= 1000 do k[i] = "key" .. (i - 1) i = i + 1 end
    local m = {}
    i = 1
    while i <= 1000 do m[k[i]] = i - 1 i = i + 1 end
    local s = 0 local r = 0
    while r < 200 do
      i = 1
      while i <= 1000 do m[k[i]] = m[k[i]] + 1 s = s + m[k[i]] i = i + 1 end
      r = r + 1
    end
    return s
  end,
}
print(cases[arg[1]]())
