#import "lib/utils.svo" as u: a, b.c as d
#import "@preview/pkg:1.0.0": *
#let (a, (b, _), c: d, ..e) = (1, 0xFF, 0b102, 1.5em, 50%, 2e3pt, "\u{1F600}\u{D800}\q")
#let f(x, y: 1, ..z) = x not in y
#show heading: it => it
#set text(red) if a
\u{} \u{41} \# ... -- --- -? ~ 12. <<x>> @ref[s]
$ x'^2_i [| a |] ∛x (a+b)/c arrow.r.l(x) <==> |-> $
