// Writes the default engine's words as the formatter would under settings
// other than the tool's, for choosing MarkDecodingOptions on the tuning part
// of the development set without decoding the audio again
// (bench/mark_settings.sh).
//
// Usage: mark_settings MODEL [--lm-weight W] [--pause-weight W] [--mark-penalty P] [--beam N]
// Reads utterances from standard input, one a line: "ID WORD:FIRST:LAST ...",
// each word lower case with its first and last 10 ms frame; writes each as
// "TEXT (ID)", formatted (the Sphinx style bench/wer.py reads). Lines of one
// ID are one recording: their texts are joined.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engines/pocketsphinx/ngram_mark_model.h"
#include "platform/engines/pocketsphinx/sentence_formatter.h"
#include "platform/engines/pocketsphinx/word_case.h"
#include "platform/error.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mark_settings MODEL [--lm-weight W] [--pause-weight W] "
                         "[--mark-penalty P] [--beam N] < utterances\n");
    return 2;
  }
  vorn::MarkDecodingOptions options;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const double value = std::atof(argv[i + 1]);
    if (flag == "--lm-weight") options.languageModelWeight = value;
    else if (flag == "--pause-weight") options.pauseWeight = value;
    else if (flag == "--mark-penalty") options.markPenalty = value;
    else if (flag == "--beam") options.beam = static_cast<int>(value);
    else {
      std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
      return 2;
    }
  }
  try {
    vorn::NgramMarkModel model(argv[1]);
    const vorn::WordCase wordCase;
    std::vector<std::string> order;
    std::map<std::string, std::string> texts;
    for (std::string line; std::getline(std::cin, line);) {
      std::istringstream in(line);
      std::string id;
      in >> id;
      std::vector<vorn::RecognizedWord> words;
      for (std::string token; in >> token;) {
        const std::size_t last = token.rfind(':');
        const std::size_t first = token.rfind(':', last - 1);
        words.push_back({token.substr(0, first), std::stoi(token.substr(first + 1, last - first - 1)),
                         std::stoi(token.substr(last + 1))});
      }
      if (!texts.contains(id)) order.push_back(id);
      std::string& text = texts[id];
      for (const vorn::RecognizedWord& word : vorn::formatSentences(words, wordCase, model, options)) {
        text += (text.empty() ? "" : " ") + word.text;
      }
    }
    for (const std::string& id : order) std::cout << texts[id] << " (" << id << ")\n";
  } catch (const vorn::Error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
