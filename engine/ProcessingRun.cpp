#include "ProcessingRun.h"

namespace twinlex {

void prepareLists(Workspace& ws, const RunOptions& options) {
    ws.SynEditTemp1.clear();
    ws.SynEditTemp2.clear();
    if (options.mode == ItemMode::Lines && !options.trim) {
        ws.SynEditTemp1.assign(ws.SynEdit1);
        ws.SynEditTemp2.assign(ws.SynEdit2);
    }
}

ProcessingRun::ProcessingRun(Workspace& ws, const RunOptions& options, RunHost& host)
    : ws_(ws), options_(options), host_(host) {}

RunOutcome ProcessingRun::execute() {
    // Placeholder until the engine lands.
    host_.appendLog("Done.");
    return RunOutcome::Completed;
}

}  // namespace twinlex
