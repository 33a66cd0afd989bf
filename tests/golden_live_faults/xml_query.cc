#include "xml_query.h"

#include <stdexcept>
#include <variant>

#include "process/process.h"

namespace golden_live_faults {
namespace {

golden_live::ProcessResult run_xmllint(std::vector<std::string> arguments) {
  golden_live::ProcessSetup setup;
  setup.program = XMLLINT_BINARY;
  setup.arguments = std::move(arguments);
  setup.time_limit = std::chrono::seconds(30);
  auto outcome = golden_live::run_process(setup);
  if (auto* error = std::get_if<golden_live::StartError>(&outcome)) {
    throw std::runtime_error("cannot run xmllint: " + error->description);
  }
  return std::get<golden_live::ProcessResult>(std::move(outcome));
}

}  // namespace

std::string XmlQuery::parse_errors() const {
  const golden_live::ProcessResult result = run_xmllint({"--noout", file_.string()});
  if (result.exit_code == 0 && result.stderr_bytes.empty()) return {};
  return "xmllint exit " + std::to_string(result.exit_code.value_or(-1)) + ": " +
         result.stderr_bytes;
}

std::string XmlQuery::value(const std::string& xpath) const {
  golden_live::ProcessResult result = run_xmllint({"--xpath", xpath, file_.string()});
  if (result.exit_code != 0) {
    throw std::runtime_error("xmllint --xpath " + xpath + ": " + result.stderr_bytes);
  }
  // xmllint ends what it prints with a line end of its own.
  std::string& text = result.stdout_bytes;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

long XmlQuery::count(const std::string& xpath) const { return std::stol(value(xpath)); }

}  // namespace golden_live_faults
