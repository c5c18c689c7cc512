let x = 0x1f + 1.5em - 0b101pt; if a && b { x.if } else { "unclosed
