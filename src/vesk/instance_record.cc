/*
 * Decides whether an agent is running from the files in its instance folder. probe_agent checks
 * that both files exist, parses the record and only then asks the probe about the pid, so the
 * probe sees positive ids only. Absent files and a dead pid both mean plainly offline, whereas an
 * unreadable or malformed record also carries a warning.
 */
#include "vesk/instance_record.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "vesk/file_io.h"
#include "vesk/json_object.h"

namespace vesk {

using nlohmann::json;

common::Expected<InstanceRecord> parse_instance_record(std::string_view text, const AgentId& id) {
  common::Expected<json> parsed = parse_json_object(text);
  if (!parsed) return common::Failure{parsed.error()};
  const json& document = *parsed;

  const auto pid = document.find("pid");
  if (pid == document.end() || !pid->is_number_integer()) {
    return common::Failure{"'pid' is missing or not an integer"};
  }
  InstanceRecord record;
  // The JSON library stores a non-negative literal as unsigned, so 1234 comes this way and -5
  // takes the other branch. Values above INT64_MAX are refused before the cast, which could
  // otherwise turn them negative.
  if (pid->is_number_unsigned()) {
    const auto value = pid->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX))
      return common::Failure{"'pid' is out of range"};
    record.pid = static_cast<std::int64_t>(value);
  } else {
    record.pid = pid->get<std::int64_t>();
  }
  if (record.pid <= 0) return common::Failure{"'pid' is not a positive process id"};

  const auto vesk_id = document.find("vesk_id");
  // A missing or null `vesk_id` is accepted; anything else must be a string equal to the id, so a
  // number is refused.
  if (vesk_id != document.end() && !vesk_id->is_null() &&
      !(vesk_id->is_string() && vesk_id->get_ref<const std::string&>() == id.str())) {
    return common::Failure{"'vesk_id' does not name agent '" + id.str() + "'"};
  }
  const auto started = document.find("started");
  // `started` is only shown to the user, so a value of another type is ignored rather than failing
  // the record.
  if (started != document.end() && started->is_string()) {
    record.started = started->get<std::string>();
  }
  return record;
}

AgentPresence probe_agent(const QelLayout& layout, const AgentId& id, const ProcessProbe& alive) {
  const auto dir = layout.instance_dir(id);
  const auto info_path = dir / "info.json";
  std::error_code ec;
  // An instance writes `ready` before info.json; with either missing it is not up (yet).
  if (!std::filesystem::exists(dir / "ready", ec) || !std::filesystem::exists(info_path, ec)) {
    return {};
  }
  auto text = read_whole_file(info_path);
  if (!text) return AgentPresence{false, std::nullopt, text.error()};
  auto record = parse_instance_record(*text, id);
  if (!record) {
    return AgentPresence{false, std::nullopt,
                         "running-instance record " + quoted(info_path) + ": " + record.error()};
  }
  // A record can outlive its process, so a dead pid gives no warning.
  if (!alive(record->pid)) return {};
  return AgentPresence{true, std::move(record).value(), std::nullopt};
}

std::string describe_live(const InstanceRecord& record) {
  std::string text = "live (pid " + std::to_string(record.pid);
  if (!record.started.empty()) text += ", since " + record.started;
  return text + ")";
}

}  // namespace vesk
