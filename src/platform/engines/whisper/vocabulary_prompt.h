#ifndef VORN_PLATFORM_ENGINES_WHISPER_VOCABULARY_PROMPT_H_
#define VORN_PLATFORM_ENGINES_WHISPER_VOCABULARY_PROMPT_H_

// How the words a user names reach whisper: as the text whisper is told
// came before the window (its prompt), which the decoder copies spellings
// from. The prompt is the entries as a plain list, " Siobhan, McAllister,
// Kyiv, iPhone." (whisper's tokens for words carry the space before them):
// short and without sentences of its own, so that it leans spelling without
// setting a style the transcript would follow.
//
// Whisper reads at most half its text context as prompt, less the marker
// that opens it: 223 tokens for every released model, room for about 100
// short names. A vocabulary that needs more keeps its entries in the
// file's order, as many whole entries as fit; the rest do not reach
// whisper. (Whisper itself would keep the end of a long prompt, cutting an
// entry in two.)

#include <functional>
#include <string>
#include <vector>

#include <whisper.h>

namespace vorn {

// The prompt room of a model whose text context is `textContext` tokens.
int whisperPromptRoom(int textContext);

// The model's tokens for a text; empty for an empty text.
using WhisperTokenizer = std::function<std::vector<whisper_token>(const std::string& text)>;

// The text of the prompt for `entries`, as above, with as many entries from
// the front as fit in `room` tokens; empty when there are none or not even
// the first fits.
std::string vocabularyPromptText(const std::vector<std::string>& entries, int room,
                                 const WhisperTokenizer& tokenize);

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_WHISPER_VOCABULARY_PROMPT_H_
