#include "contract.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/json.hpp"

namespace ortavo_app::contract {
namespace {

// The document as the build wrote it (src/secret-ops.json.in with the
// operation table's secret operations), built in so that the executable
// carries it without a loader.
constexpr char built_in_bytes[] = {
#include "secret_ops_bytes.inc"
};
constexpr std::string_view built_in_document(built_in_bytes, sizeof built_in_bytes);

}  // namespace

std::string_view secret_ops_document() { return built_in_document; }

std::expected<SecretOpSet, ContractError> parse_secret_ops(std::string_view document) {
  auto parsed = ortavo::json::parse(document);
  if (!parsed) return std::unexpected(ContractError{parsed.error().message});
  const auto& root = parsed->value;
  if (!root.is_object())
    return std::unexpected(
        ContractError{"invalid type: " + ortavo::json::describe(root) + ", expected struct SecretOps"});
  for (const auto& duplicate : parsed->duplicates)
    if (duplicate.object_pointer.empty())
      return std::unexpected(ContractError{"duplicate field `" + duplicate.member + "`"});

  auto version = root.find("version");
  if (version == root.end()) return std::unexpected(ContractError{"missing field `version`"});
  if (!version->is_number_integer())
    return std::unexpected(
        ContractError{"invalid type: " + ortavo::json::describe(*version) + ", expected an integer"});

  auto ops = root.find("ops");
  if (ops == root.end()) return std::unexpected(ContractError{"missing field `ops`"});
  if (!ops->is_array())
    return std::unexpected(ContractError{"invalid type: " + ortavo::json::describe(*ops) + ", expected a sequence"});
  SecretOpSet set;
  for (const auto& op : *ops) {
    if (!op.is_string())
      return std::unexpected(ContractError{"invalid type: " + ortavo::json::describe(op) + ", expected a string"});
    set.insert(op.get<std::string>());
  }
  return set;
}

const SecretOpSet& secret_ops_contract() {
  // A function-local static is the one-time cell: concurrent first callers
  // wait for the one build.
  static const SecretOpSet set = [] {
    auto parsed = parse_secret_ops(built_in_document);
    if (!parsed) {
      std::fprintf(stderr, "secret-ops.json is valid: %s\n", parsed.error().message.c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return set;
}

bool is_secret_op(const SecretOpSet& set, std::string_view op) { return set.contains(op); }

}  // namespace ortavo_app::contract
