/*
 * Derives slightly wrong variants of a text, each with a readable name. The text is cut into
 * tokens, and three passes change one thing at a time: a token is dropped, the first word's
 * initial switches case, or a number or mark is replaced. Each pass starts again from the original
 * text, so token offsets stay valid and changes never pile up. One shared step filters the
 * variants and keeps their names unique.
 */
#include "near_miss.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace golden_live_faults {
namespace {

enum class TokenKind { word, number, mark };

struct Token {
  TokenKind kind;
  std::size_t begin;
  std::size_t size;
};

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Runs of letters, runs of digits, and each other character but a space.
std::vector<Token> tokens_of(std::string_view text) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // A null `same` means a mark, which is always one character long: "id: 42" gives a word at 0,
    // a mark at 2 and a number at 4.
    bool (*same)(char) = is_letter(text[i]) ? is_letter : is_digit(text[i]) ? is_digit : nullptr;
    std::size_t end = i + 1;
    if (same != nullptr) {
      while (end < text.size() && same(text[end])) ++end;
    }
    tokens.push_back({same == is_letter  ? TokenKind::word
                      : same == is_digit ? TokenKind::number
                                         : TokenKind::mark,
                      i, end - i});
    i = end;
  }
  return tokens;
}

std::string mark_name(char mark) {
  switch (mark) {
    case ':':
      return "colon";
    case ';':
      return "semicolon";
    case '-':
      return "hyphen";
    case '_':
      return "underscore";
    case '.':
      return "full_stop";
    case ',':
      return "comma";
    case '(':
      return "parenthesis";
    case '[':
      return "bracket";
    // A space is never a token; this name is for the replacement of a colon, as in
    // "colon_to_space".
    case ' ':
      return "space";
    default:
      return "mark";
  }
}

// The mark a careless tool might print instead. Never a quote or a
// backslash, so that a near miss stays a plain JSON string.
char other_mark(char mark) {
  switch (mark) {
    case ':':
      return ' ';
    case '-':
      return '_';
    case '_':
      return '-';
    case '.':
      return ',';
    case '(':
      return '[';
    default:
      return '.';
  }
}

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string token_name(std::string_view text, const Token& token) {
  return token.kind == TokenKind::mark ? mark_name(text[token.begin])
                                       : lower(text.substr(token.begin, token.size));
}

// The text without the token; a word or number takes one space beside it
// along, the one after it when there is one.
std::string without(std::string_view text, const Token& token) {
  // Taking one space along avoids a doubled or trailing one: "no such id" becomes "no id" without
  // "such", and "no such" without "id".
  std::size_t begin = token.begin, end = token.begin + token.size;
  if (token.kind != TokenKind::mark) {
    if (end < text.size() && text[end] == ' ') {
      ++end;
    } else if (begin > 0 && text[begin - 1] == ' ') {
      --begin;
    }
  }
  return std::string(text.substr(0, begin)) + std::string(text.substr(end));
}

std::string with_token(std::string_view text, const Token& token, std::string_view replacement) {
  return std::string(text.substr(0, token.begin)) + std::string(replacement) +
         std::string(text.substr(token.begin + token.size));
}

}  // namespace

std::vector<NearMiss> near_misses(std::string_view text) {
  std::vector<NearMiss> out;
  std::set<std::string> texts, names;
  const auto add = [&](std::string name, std::string variant) {
    // A variant still holding the whole text would satisfy a search for it. Repeats are dropped
    // before they use up a name: "a a" gives the same "a" whichever word goes.
    if (variant.find(text) != std::string::npos || !texts.insert(variant).second) return;
    std::string unique = name;
    // The second variant of a name gets "_2": dropping each colon of "a:b:c" gives "without_colon"
    // and "without_colon_2".
    for (int n = 2; !names.insert(unique).second; ++n) unique = name + "_" + std::to_string(n);
    out.push_back({std::move(unique), std::move(variant)});
  };

  const std::vector<Token> tokens = tokens_of(text);
  for (const Token& token : tokens) add("without_" + token_name(text, token), without(text, token));

  const auto first_word = std::find_if(tokens.begin(), tokens.end(),
                                       [](const Token& t) { return t.kind == TokenKind::word; });
  if (first_word != tokens.end()) {
    std::string variant(text);
    char& letter = variant[first_word->begin];
    const unsigned char c = static_cast<unsigned char>(letter);
    // "Error" becomes "error" and the other way round; either is named "error_case", as token_name
    // lowers the word.
    letter = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    add(token_name(text, *first_word) + "_case", std::move(variant));
  }

  for (const Token& token : tokens) {
    const std::string_view piece = text.substr(token.begin, token.size);
    if (token.kind == TokenKind::number) {
      // The digits must fit unsigned long long, or std::stoull throws. Leading zeros are lost and
      // the length may grow: "07" becomes "8", "9" becomes "10".
      const std::string higher = std::to_string(std::stoull(std::string(piece)) + 1);
      add(std::string(piece) + "_to_" + higher, with_token(text, token, higher));
    } else if (token.kind == TokenKind::mark) {
      const char other = other_mark(piece.front());
      add(mark_name(piece.front()) + "_to_" + mark_name(other),
          with_token(text, token, std::string(1, other)));
    }
  }
  return out;
}

}  // namespace golden_live_faults
