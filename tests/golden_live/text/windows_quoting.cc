#include "text/windows_quoting.h"

namespace golden_live {

std::string windows_quoted(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  // Backslashes are literal except before a quote, where each of 2n is half
  // of an escaped pair and a 2n+1st escapes the quote.
  std::string word = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    word.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    word += c;
  }
  // They come before the closing quote, so each must be doubled.
  word.append(backslashes * 2, '\\');
  return word + '"';
}

std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments) {
  std::string line = "\"" + std::string(program) + "\"";
  for (const std::string& argument : arguments) line += " " + windows_quoted(argument);
  return line;
}

}  // namespace golden_live
