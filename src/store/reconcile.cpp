#include "store/reconcile.h"

namespace prask::store {

// The index stays as openStore built it.
std::expected<ReconcileOutcome, Error> reconcileIndex(EngineState&) { return ReconcileOutcome{}; }

}  // namespace prask::store
