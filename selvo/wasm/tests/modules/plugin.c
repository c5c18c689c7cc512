// A plugin in C for the interpreter's tests, compiled for wasm32 without a
// C library. It follows the plugin protocol: arguments are fetched into its
// memory through one host function and the result is sent through another.

#define IMPORT(name) __attribute__((import_module("selvo_env"), import_name(name)))
#define EXPORT(name) __attribute__((export_name(name)))

IMPORT("wasm_minimal_protocol_write_args_to_buffer") void write_args(unsigned char* ptr);
IMPORT("wasm_minimal_protocol_send_result_to_host") void send_result(const unsigned char* ptr, unsigned len);

static unsigned char buffer[1 << 16];

// Sends its two arguments back in reverse order, each reversed.
EXPORT("swap_reversed") int swap_reversed(int a, int b) {
  const unsigned total = (unsigned)a + (unsigned)b;
  if (total > sizeof buffer / 2) return 1;
  write_args(buffer);
  unsigned char* out = buffer + total;
  for (unsigned i = 0; i < total; ++i) out[i] = buffer[total - 1 - i];
  send_result(out, total);
  return 0;
}

// The CRC-32 of its argument, as four little-endian bytes.
EXPORT("crc32") int crc32(int len) {
  if ((unsigned)len > sizeof buffer) return 1;
  write_args(buffer);
  unsigned c = ~0u;
  for (int i = 0; i < len; ++i) {
    c ^= buffer[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  c = ~c;
  unsigned char out[4] = {(unsigned char)c, (unsigned char)(c >> 8), (unsigned char)(c >> 16),
                          (unsigned char)(c >> 24)};
  send_result(out, 4);
  return 0;
}

// Divides, so that a zero divisor traps inside compiled code.
EXPORT("divide") int divide(int a, int b) { return a / b; }

// Mixed integer and floating-point arithmetic as a C compiler emits it.
EXPORT("mix") long long mix(double x, float y, long long n) {
  double acc = 0;
  for (long long i = 1; i <= n; ++i) acc += __builtin_sqrt(x * (double)i) / (double)y;
  return (long long)acc;
}

// Never ends on its own.
EXPORT("spin") int spin(void) {
  volatile unsigned x = 0;
  for (;;) x++;
}

// Grows its memory until growth fails and returns the pages it reached.
EXPORT("hog") int hog(void) {
  while (__builtin_wasm_memory_grow(0, 1) != (unsigned long)-1) {
  }
  return (int)__builtin_wasm_memory_size(0);
}

// Recursion through memory and the call stack.
EXPORT("depth") int depth(int n) {
  volatile char frame[64];
  frame[0] = (char)n;
  return n == 0 ? frame[0] : 1 + depth(n - 1);
}
