#pragma once
// Blind text: Latin-like words drawn from a chain of word pairs.

#include <cstdint>
#include <string>

namespace selvo::library {

// `words` words of blind text, starting "Lorem ipsum", each sentence begun
// with a capital and the whole ended with a full stop. The same count gives
// the same text in every process, and the text for n + 1 words begins with
// the n words of the text for n.
std::string lorem(std::uint64_t words);

}  // namespace selvo::library
