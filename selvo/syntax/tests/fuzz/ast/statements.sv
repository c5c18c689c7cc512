#let f(x, ..rest, y: 2) = x + y
#f(1)[body] $sum_(i=0)^n i$
#{ let (a, (b, c)) = (1, (2, 3)); for (k, v) in d { if k == 1 { break } else { continue } } }
#import "m": a, b as c
#show heading: it => [#it.body]
