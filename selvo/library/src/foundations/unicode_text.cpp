#include "unicode_text.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <cstdint>
#include <string>

#include "selvo/utils/fault.hpp"

namespace selvo::library::detail {

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

namespace {

// One character break iterator per thread: opening one loads the rules,
// which costs far more than a walk over a short text.
struct ThreadIterator {
  UBreakIterator* iterator = nullptr;
  bool in_use = false;

  ThreadIterator() {
    UErrorCode status = U_ZERO_ERROR;
    iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status)) {
      utils::fault(std::string("cannot open the grapheme break iterator: ") + u_errorName(status));
    }
  }
  ~ThreadIterator() { ubrk_close(iterator); }
};

ThreadIterator& thread_iterator() {
  thread_local ThreadIterator iterator;
  return iterator;
}

}  // namespace

Graphemes::Graphemes(std::string_view text) : text_(text) {
  ThreadIterator& state = thread_iterator();
  if (state.in_use) utils::fault("nested grapheme walks on one thread");
  // The break iterator counts in 32-bit offsets.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) utils::fault("text too long to segment");
  UErrorCode status = U_ZERO_ERROR;
  UText* handle = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_SUCCESS(status)) ubrk_setUText(state.iterator, handle, &status);
  if (U_FAILURE(status)) {
    utext_close(handle);
    utils::fault(std::string("cannot segment a text: ") + u_errorName(status));
  }
  state.in_use = true;
  text_handle_ = handle;
}

Graphemes::~Graphemes() {
  ThreadIterator& state = thread_iterator();
  state.in_use = false;
  utext_close(static_cast<UText*>(text_handle_));
}

std::size_t Graphemes::next_end(std::size_t pos) {
  int32_t end = ubrk_following(thread_iterator().iterator, static_cast<int32_t>(pos));
  return end == UBRK_DONE ? text_.size() : static_cast<std::size_t>(end);
}

std::size_t Graphemes::previous_start(std::size_t pos) {
  int32_t start = ubrk_preceding(thread_iterator().iterator, static_cast<int32_t>(pos));
  return start == UBRK_DONE ? 0 : static_cast<std::size_t>(start);
}

}  // namespace selvo::library::detail
