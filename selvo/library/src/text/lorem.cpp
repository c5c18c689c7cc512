#include "selvo/library/text/lorem.hpp"

#include <array>
#include <new>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundations/unicode_text.hpp"
#include "selvo/library/text/case.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {

namespace {

// The training texts, in learning order. The first is the classic passage;
// the second is Latin prose of our own, written for this chain, with its
// dashes as standalone double hyphens.
constexpr std::string_view kPassage =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
    "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex "
    "ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu "
    "fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt "
    "mollit anim id est laborum.";

constexpr std::string_view kDialogue =
    "Non eram nescius, amice, fore ut multi hanc scribendi rationem reprehenderent, quod res graves et "
    "obscuras verbis nostris explicare conarer. Alii enim omnino litteras non amant, alii modum quaerunt, "
    "alii autem ea quae legunt in alienis libris melius se intellegere putant. Quibus omnibus breviter "
    "respondebo, sed prius quid agam exponam. Nam cum otium mihi datum esset, nihil duxi utilius quam ut "
    "de summo bono et de fine vitae quaererem -- quae quaestio, ut mihi quidem videtur, omnium maxima est. "
    "Quid enim est quod magis ad vitam pertineat quam scire quo referantur omnia quae facimus? Hoc qui "
    "ignorat, is neque consilium capere potest neque recte agere. Itaque primum dicam quid illi sentiant qui "
    "voluptatem summum bonum esse dicunt, deinde quid contra dici possit. Est autem eorum ratio non tam "
    "difficilis quam multi existimant. Omne animal, simul atque natum est, voluptatem appetit et dolorem "
    "fugit, idque facit natura ipsa duce, non ratione aliqua aut doctrina. Quod si ita est, quid est quod "
    "natura magis velit quam ut doleat nihil, gaudeat plurimum? At dicet aliquis: quid de virtute, quid de "
    "officio, quid de laude? Haec omnia, inquiunt, eo valent ut vita iucunda fiat; nam virtus sine "
    "voluptate nihil aliud est nisi nomen inane. Ego vero, etsi multa in hac sententia probo, tamen non "
    "omnia concedo -- neque enim quisquam sapiens sine causa dolorem suscipit, neque sine fine voluptatem "
    "sequitur. Sed haec postea. Nunc illud videamus, quale sit id quod summum dicunt, et quomodo ad id "
    "perveniri possit. Cum enim in rebus singulis modus quidam sit, in vita tota modus esse debet. Qui "
    "libenter discit, facile docetur; qui invitus, nihil proficit. Itaque si quis a me quaerat quid optimum "
    "putem, respondeam: mentem tranquillam, corpus sine dolore, amicos fideles, libros bonos. His rebus "
    "contenti, neque divitias magnas neque honores desideramus. Quid plura? Satis dictum est de re ipsa; "
    "nunc de verbis pauca --, quoniam nonnulli Latine scribi haec nolunt. Mihi autem videtur lingua nostra "
    "non inopem esse, sed copiosam, si quis eam recte tractare sciat. Neque enim Graeci soli de natura "
    "rerum disputare possunt, nec nos ab eis omnia mutuari debemus. Quare pergamus, et quid ratio doceat, "
    "non quid consuetudo iubeat, attendamus.";

bool ends_sentence(std::string_view word) {
  return !word.empty() && (word.back() == '.' || word.back() == '!' || word.back() == '?');
}

bool is_ascii_punctuation(char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// SplitMix64: a fixed algorithm, so the words depend on the count alone.
class Random final {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform enough below `bound` for a chain with a few choices per pair.
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }

 private:
  std::uint64_t state_;
};

constexpr std::uint64_t kSeed = 0x6C6F72656D697073ull;  // "loremips"

// The chain: for every pair of neighbouring words, the words that follow it
// in the training texts (repeated as often as they follow it). The texts
// are read one after the other as one ring, so every pair has a successor
// and the chain leads from the first text into the second.
class WordChain final {
 public:
  WordChain() {
    std::vector<std::uint32_t> tokens;
    for (const std::string_view text : {kPassage, kDialogue}) tokenize(text, tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      chain_[key(tokens[i], tokens[(i + 1) % tokens.size()])].push_back(tokens[(i + 2) % tokens.size()]);
    }
  }

  std::string_view word(std::uint32_t id) const { return words_[id]; }
  std::uint32_t lorem() const { return ids_.at("Lorem"); }
  std::uint32_t ipsum() const { return ids_.at("ipsum"); }

  std::uint32_t draw(std::uint32_t first, std::uint32_t second, Random& random) const {
    const std::vector<std::uint32_t>& next = chain_.at(key(first, second));
    return next[random.below(static_cast<std::uint32_t>(next.size()))];
  }

 private:
  static std::uint64_t key(std::uint32_t a, std::uint32_t b) { return (std::uint64_t{a} << 32) | b; }

  void tokenize(std::string_view text, std::vector<std::uint32_t>& tokens) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t start = pos;
      while (start < text.size()) {
        std::size_t after = start;
        if (!detail::is_white_space(utils::utf8::next(text, after))) break;
        start = after;
      }
      std::size_t end = start;
      while (end < text.size()) {
        std::size_t after = end;
        if (detail::is_white_space(utils::utf8::next(text, after))) break;
        end = after;
      }
      if (end > start) tokens.push_back(intern(text.substr(start, end - start)));
      pos = end;
    }
  }

  std::uint32_t intern(std::string_view word) {
    const auto [found, added] = ids_.emplace(word, static_cast<std::uint32_t>(words_.size()));
    if (added) words_.push_back(word);
    return found->second;
  }

  std::vector<std::string_view> words_;
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> chain_;
};

const WordChain& word_chain() {
  static const WordChain chain;
  return chain;
}

// The word with its first character in upper case (which may be several).
std::string capitalized(std::string_view word) {
  std::size_t first = 0;
  utils::utf8::next(word, first);
  std::string out = to_case(word.substr(0, first), Case::Upper);
  out.append(word.substr(first));
  return out;
}

}  // namespace

std::string lorem(std::uint64_t words) {
  if (words == 0) return {};
  // Beyond this the text would not fit in memory anyway; fail before
  // spending the time to find out.
  if (words > (std::uint64_t{1} << 26)) throw std::bad_alloc();
  const WordChain& chain = word_chain();
  Random random(kSeed);
  std::uint32_t previous = chain.lorem();
  std::uint32_t current = chain.ipsum();
  std::string out;
  std::string_view last_word;
  std::uint64_t emitted = 0;
  while (emitted < words) {
    // The first two words are the chain's start; a dash never comes there.
    std::uint32_t id = previous;
    if (emitted == 1) {
      id = current;
    } else if (emitted > 1) {
      id = chain.draw(previous, current, random);
      previous = current;
      current = id;
    }
    const std::string_view word = chain.word(id);
    if (!out.empty()) out += ' ';
    if (word == "--") {
      out += "\u2013";
      continue;
    }
    if (ends_sentence(last_word)) {
      out += capitalized(word);
    } else {
      out.append(word);
    }
    last_word = word;
    ++emitted;
  }
  if (!ends_sentence(last_word)) {
    while (!out.empty() && is_ascii_punctuation(out.back())) out.pop_back();
    out += '.';
  }
  return out;
}

}  // namespace selvo::library
