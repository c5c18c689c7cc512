#pragma once
// What a figure's caption shows, and the locale a figure records when it is
// synthesized.

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/text/lang.hpp"
#include "selvo/library/text/locale_field.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Engine;
class StyleChain;

namespace model {

// A figure's caption as given: content that is a caption stays that
// caption, other content becomes the body of a new one.
Content as_caption(Content content);

// The separator between a caption's number and its body: the caption's own
// when it is content, else a set rule's, else the text language's custom.
Content caption_separator(const Content& caption, const StyleChain& styles);

// A caption's content: the supplement, a no-break space (unless the
// supplement is empty), the number of the figure at its location, the
// separator and the body, when the figure's synthesis gave it a supplement,
// numbering, counter and location; otherwise the body alone. Fails only
// when the counter cannot be displayed.
DiagResult<Content> realize_caption(const Content& caption, Engine& engine, const StyleChain& styles);

}  // namespace model
}  // namespace selvo::library
