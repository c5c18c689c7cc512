```rust
    fn main() {}
  ```
``` `x` ```
```x++ y```
```abc```
