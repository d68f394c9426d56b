#pragma once
// The operations whose parameters carry secrets, from the document
// "secret-ops.json" built into the executable. The generic service call
// refuses them; each has a typed command of its own.

#include <expected>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace ortavo_app::contract {

// Operation names in byte order, each once.
using SecretOpSet = std::set<std::string, std::less<>>;

struct ContractError {
  std::string message;
};

// The built-in document, byte for byte.
std::string_view secret_ops_document();

// Reads a document of the built-in document's shape: an object with an
// integer "version" and an array of strings "ops"; other members are ignored,
// a repeated member is refused.
std::expected<SecretOpSet, ContractError> parse_secret_ops(std::string_view document);

// The process's set, built from the built-in document on the first call (a
// document that does not parse is a build defect and stops the process).
const SecretOpSet& secret_ops_contract();

// Exact, case-sensitive, whole-name lookup.
bool is_secret_op(const SecretOpSet& set, std::string_view op);

}  // namespace ortavo_app::contract
