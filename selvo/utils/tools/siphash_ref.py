#!/usr/bin/env python3
"""Independent reference for the stable hash: SipHash-c-d with 128-bit output.

Written straight from the algorithm's published description, with the round
counts as parameters. It first checks itself against the published SipHash-2-4
vectors (key 00 01 .. 0f, message 00 01 .. of growing length) and then prints
the SipHash-1-3/128 values under the all-zero key that the C++ tests pin.

Usage: siphash_ref.py            print the test vectors as C++ table rows
"""

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def siphash(message: bytes, key: bytes = bytes(16), c=1, d=3, out128=True):
    k0 = int.from_bytes(key[:8], "little")
    k1 = int.from_bytes(key[8:], "little")
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D,
         k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    if out128:
        v[1] ^= 0xEE
    whole = len(message) - len(message) % 8
    for i in range(0, whole, 8):
        m = int.from_bytes(message[i:i + 8], "little")
        v[3] ^= m
        for _ in range(c):
            v = sipround(v)
        v[0] ^= m
    b = ((len(message) & 0xFF) << 56) | int.from_bytes(message[whole:], "little")
    v[3] ^= b
    for _ in range(c):
        v = sipround(v)
    v[0] ^= b
    v[2] ^= 0xEE if out128 else 0xFF
    for _ in range(d):
        v = sipround(v)
    first = v[0] ^ v[1] ^ v[2] ^ v[3]
    if not out128:
        return first
    v[1] ^= 0xDD
    for _ in range(d):
        v = sipround(v)
    second = v[0] ^ v[1] ^ v[2] ^ v[3]
    return first | (second << 64)


def self_check():
    key = bytes(range(16))
    # First published SipHash-2-4 vectors (64-bit and 128-bit output), as bytes.
    assert siphash(b"", key, 2, 4, False).to_bytes(8, "little") == bytes.fromhex(
        "310e0edd47db6f72")
    assert siphash(b"", key, 2, 4, True).to_bytes(16, "little") == bytes.fromhex(
        "a3817f04ba25a8e66df67214c7550293")


def main():
    self_check()
    messages = [b"", b"a", b"abc", bytes(range(7)), bytes(range(8)), bytes(range(9)),
                bytes(range(15)), bytes(range(16)), bytes(range(64)),
                b"The quick brown fox jumps over the lazy dog"]
    for m in messages:
        h = siphash(m)
        print(f'{{"{m.hex()}", 0x{h >> 64:016x}, 0x{h & MASK:016x}}},')
    # A text is fed as its bytes followed by 0xFF; a usize as 8 LE bytes.
    print("text 'hello':", hex(siphash(b"hello\xff")))
    print("usize 42:", hex(siphash((42).to_bytes(8, "little"))))


if __name__ == "__main__":
    main()
