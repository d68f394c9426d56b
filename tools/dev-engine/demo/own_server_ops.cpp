// Own servers: the demo has none deployed. Reads answer empty lists; operations on a server name one that
// does not exist, and a deployment is declined as a machine without a reachable host would.
#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

void add_own_server_ops(OpTable& table) {
    table["ownserver.list"] = [](DemoState&, const Json&) { return ok(Json{{"ownServers", Json::array()}}); };
    table["ownserver.journal.list"] = [](DemoState&, const Json&) { return ok(Json{{"entries", Json::array()}}); };
    table["ownserver.journal.clear"] = [](DemoState&, const Json&) { return ok(); };
    table["ownserver.deploy"] = [](DemoState&, const Json&) { return refused("E_HOST_UNREACHABLE", "dev_engine"); };
    table["ownserver.import"] = [](DemoState&, const Json&) { return refused("E_NOT_IMPORTABLE", "dev_engine"); };
    for (const char* op : {"ownserver.get", "ownserver.cancel", "ownserver.erase", "ownserver.forget", "ownserver.rename",
                           "ownserver.grantIssue", "ownserver.grants", "ownserver.grantRevoke", "ownserver.grantDocument",
                           "ownserver.transcript", "ownserver.grantRename", "ownserver.acceptHostKey", "ownserver.probe",
                           "ownserver.coverDns", "ownserver.traffic", "ownserver.credentialSave",
                           "ownserver.credentialForget", "ownserver.redeploy", "ownserver.installerUpdate",
                           "ownserver.connect"})
        table[op] = [](DemoState&, const Json&) { return refused("E_NOT_FOUND", "own_server"); };
}

}  // namespace ortavo::dev_engine::demo
