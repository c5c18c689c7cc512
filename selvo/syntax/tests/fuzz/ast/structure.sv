$ a_1^2 + sqrt(x) / (1 + y)! = mat(1, 2; 3, 4) [| x |] f(x) foo(a: 1, ..b, c) $
- a
  - b
+ c
/ t: d
