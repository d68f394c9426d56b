#include "contract.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/json.hpp"

namespace ortavo_app::contract {
namespace {

// The same bytes as src/secret-ops.json (a test holds the two together); kept
// as a literal so that the executable carries the document without a loader.
constexpr std::string_view built_in_document =
    "{\r\n"
    "  \"version\": 1,\r\n"
    "  \"source\": \"Every request type of the engine's wire contract that carries a one-time secret field: account passwords and sign-in codes, proxy credentials, SSH secret keys and passphrases of the user's own servers.\",\r\n"
    "  \"why\": \"Эти операции никогда не проходят через общий вызов ipc_call: у каждой из них есть своя типизированная команда хоста, и её секрет живёт в отдельном буфере, который обнуляется, как только запрос заканчивается. Список сверяется с обеих сторон: типизированные команды хоста с ним, а он с типами запросов интерфейса. Новая секретная операция всегда входит сюда вместе со своей командой.\",\r\n"
    "  \"ops\": [\r\n"
    "    \"auth.password\",\r\n"
    "    \"auth.signUp\",\r\n"
    "    \"ownserver.credentialSave\",\r\n"
    "    \"ownserver.deploy\",\r\n"
    "    \"ownserver.erase\",\r\n"
    "    \"ownserver.grantIssue\",\r\n"
    "    \"ownserver.grantRevoke\",\r\n"
    "    \"ownserver.probe\",\r\n"
    "    \"ownserver.traffic\",\r\n"
    "    \"proxy.credentials\"\r\n"
    "  ]\r\n"
    "}\r\n";

}  // namespace

std::string_view secret_ops_document() { return built_in_document; }

std::expected<SecretOpSet, ContractError> parse_secret_ops(std::string_view document) {
  auto parsed = ortavo::json::parse(document);
  if (!parsed) return std::unexpected(ContractError{parsed.error().message});
  const auto& root = parsed->value;
  if (!root.is_object()) return std::unexpected(ContractError{"invalid type: " + ortavo::json::describe(root) + ", expected struct SecretOps"});
  for (const auto& duplicate : parsed->duplicates)
    if (duplicate.object_pointer.empty())
      return std::unexpected(ContractError{"duplicate field `" + duplicate.member + "`"});

  auto version = root.find("version");
  if (version == root.end()) return std::unexpected(ContractError{"missing field `version`"});
  if (!version->is_number_integer())
    return std::unexpected(ContractError{"invalid type: " + ortavo::json::describe(*version) + ", expected an integer"});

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
