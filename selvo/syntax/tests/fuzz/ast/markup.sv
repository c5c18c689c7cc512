#!/bin/sh
= Heading
- item *strong* _emph_ `raw` $x^2$ <label> @ref https://a.b/(c).
\u{1F600} \\ 1. enum
