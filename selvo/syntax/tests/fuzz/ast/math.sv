a -> b <==> c |] [| xy.z.w é 12.5 √ ⟨ "str" #f(x) &
