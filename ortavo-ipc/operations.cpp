#include "ortavo-ipc/operations.hpp"

namespace ortavo::ipc {
namespace {

#include "operation_table.inc"

}  // namespace

std::span<const Operation> operations() { return generated_operations; }

std::string_view operation_deadline_document() { return generated_deadline_document; }

}  // namespace ortavo::ipc
