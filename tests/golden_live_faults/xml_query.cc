/*
 * Starts xmllint afresh for each question about the XML file and judges the answer by exit code
 * and output; a count is a value parsed as a number.
 */
#include "xml_query.h"

#include <chrono>
#include <stdexcept>

#include "process/command.h"

namespace golden_live_faults {
namespace {

golden_live::ToolRun run_xmllint(const std::vector<std::string>& arguments) {
  golden_live::Command command(XMLLINT_BINARY);
  command.args(arguments).timeout(std::chrono::seconds(30));
  common::Expected<golden_live::ToolRun> run = command.run();
  if (!run) throw std::runtime_error("cannot run xmllint: " + run.error());
  return std::move(run).value();
}

}  // namespace

std::string XmlQuery::parse_errors() const {
  const golden_live::ToolRun result = run_xmllint({"--noout", file_.string()});
  // Text on stderr counts as an error even with exit code 0.
  if (result.exit_code == 0 && result.stderr_bytes.empty()) return {};
  return "xmllint exit " + std::to_string(result.actual_exit_code()) + ": " + result.stderr_bytes;
}

std::string XmlQuery::value(const std::string& xpath) const {
  const golden_live::ToolRun result = run_xmllint({"--xpath", xpath, file_.string()});
  // A run ended by a signal has no exit code, which also differs from 0, so it throws too.
  if (result.exit_code != 0) {
    throw std::runtime_error("xmllint --xpath " + xpath + ": " + result.stderr_bytes);
  }
  // xmllint ends what it prints with a line end of its own.
  std::string text(result.stdout_bytes);
  // Removes one line end only: "a\n\n" gives "a\n".
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Text with no leading number makes stol throw std::invalid_argument.
long XmlQuery::count(const std::string& xpath) const { return std::stol(value(xpath)); }

}  // namespace golden_live_faults
