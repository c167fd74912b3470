-- The same programs as bench.esc. The loop is written as bench.esc writes it: a test,
-- the body and a step; the string is built by appending pieces and joining once.
function fibr(n) if n < 2 then return n end return fibr(n - 1) + fibr(n - 2) end
local cases = {
  fib = function() return fibr(27) end,
  loop = function() local s = 0 local i = 0 while i < 10000000 do s = s + i i = i + 1 end return s end,
  string = function() local t = {} for i = 1, 100000 do t[#t + 1] = "a" end return #table.concat(t) end,
  map = function() local m = {} local n = 0 for i = 0, 99999 do m[i] = i end for _ in pairs(m) do n = n + 1 end return n end,
}
print(cases[arg[1]]())
