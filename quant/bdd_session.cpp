#include "quant/bdd_session.h"

#include <algorithm>
#include <string>

// BuDDy's reference stack: the nodes its recursive operations hold while they build a result.
extern "C" int* bddrefstack;

namespace ramivo {

namespace {

std::mutex session_lock;

// The state of the session that owns BuDDy; only read and written under session_lock.
struct Current {
  const Deadline* deadline = nullptr;
  bool failed = false;
  // While the session starts, BuDDy's own set-up must run to its end: an error is kept here
  // and thrown after it.
  bool starting = true;
  int pending_error = 0;
};
Current current;

[[noreturn]] void Fail(BddFailure failure, const std::string& what) {
  current.failed = true;
  throw BddError(failure, what);
}

// BuDDy calls these from inside its operations, where its node table is consistent: at an
// error, and before a garbage collection. The exception leaves the operation there (BuDDy's
// C code is built with unwind tables and holds nothing that needs releasing); what is left
// can still be dereferenced and freed, which is all a failed session does.
void OnError(int code) {
  if (current.starting) {
    if (current.pending_error == 0) current.pending_error = code;
    return;
  }
  if (code == BDD_NODENUM || code == BDD_NODES || code == BDD_MEMORY) {
    Fail(BddFailure::kNodeLimit, "the BDD node table is full");
  }
  const char* text = bdd_errstring(code);
  Fail(BddFailure::kOther, std::string("BuDDy: ") + (text != nullptr ? text : "error"));
}

void CheckDeadline() {
  if (current.deadline != nullptr && current.deadline->Passed()) {
    Fail(BddFailure::kTimeLimit, "the time allowed has passed");
  }
}

void OnGarbageCollection(int pre, bddGbcStat*) {
  if (pre) CheckDeadline();
}

}  // namespace

BddSession::BddSession(int variables, int nodes_hint, int max_nodes)
    : lock_(session_lock), max_nodes_(max_nodes) {
  // The first table holds the hint, and at least 1000 nodes, but at most half the cap: BuDDy
  // rounds it up to a prime, which must stay below the cap for bdd_setmaxnodenum to take the
  // cap, and a formula far larger than its function (one event named a million times) must not
  // take the cap's memory at once. It always holds the variables' own nodes (two each and the
  // constants). BuDDy cannot find a prime size for a table of one node (it divides by zero):
  // at least as many nodes as its smallest operator cache.
  variables = std::max(1, variables);
  const long long wanted = std::max(static_cast<long long>(nodes_hint), 1000LL);
  const int nodes =
      static_cast<int>(std::max({std::min(wanted, max_nodes / 2LL), 2LL * variables + 2, 64LL}));
  current = Current{};
  if (bdd_init(nodes, std::max(64, nodes / 4)) < 0) {
    throw BddError(BddFailure::kOther, "BuDDy could not start");
  }
  // bdd_init installs the default handlers, which print and abort; these replace them.
  bdd_error_hook(OnError);
  bdd_gbc_hook(OnGarbageCollection);
  // Not the resize hook: BuDDy calls it while it moves its node table.
  bdd_resize_hook(nullptr);
  try {
    // Above the first table, as bdd_setmaxnodenum wants; a cap below it is reached at once.
    bdd_setmaxnodenum(max_nodes);
    // Grow in large steps: the tables of a big diagram are met at once.
    bdd_setmaxincrease(std::max(50000, max_nodes / 8));
    // The operator caches grow with the node table: with a fixed cache a large operation
    // computes its parts again and again without making a node, so without a garbage
    // collection that would look at the deadline.
    bdd_setcacheratio(4);
    bdd_setvarnum(variables);
    // BuDDy's operations push a result with `*(top++) = operation(...)`, whose increment C
    // does not order before the call, so a garbage collection inside the call marks a slot
    // that has not been written yet. bdd_setvarnum leaves the stack uninitialised, and an
    // arbitrary number there sends the collection outside the node table. Zeros (the
    // constant false) and, later, the results of earlier operations are harmless to mark.
    if (bddrefstack != nullptr) std::fill_n(bddrefstack, 2 * variables + 4, 0);
    current.starting = false;
    if (current.pending_error != 0) OnError(current.pending_error);
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    bdd_done();
    current = Current{};
    throw;
  }
}

BddSession::~BddSession() {
  bdd_done();
  current = Current{};
}

void BddSession::SetDeadline(const Deadline* deadline) {
  current.deadline = deadline;
}

bool BddSession::failed() const {
  return current.failed;
}

void BddSession::Check() {
  if (current.failed) throw BddError(BddFailure::kOther, "an earlier BDD operation failed");
}

bdd BddSession::Ite(const bdd& condition, const bdd& then, const bdd& otherwise) {
  Check();
  return bdd_ite(condition, then, otherwise);
}

bdd BddSession::Node(int variable, const bdd& high, const bdd& low) {
  return Ite(bdd_ithvar(variable), high, low);
}

bdd BddSession::And(const bdd& a, const bdd& b) {
  Check();
  return bdd_and(a, b);
}

bdd BddSession::Or(const bdd& a, const bdd& b) {
  Check();
  return bdd_or(a, b);
}

bdd BddSession::AndNot(const bdd& a, const bdd& b) {
  Check();
  return bdd_apply(a, b, bddop_diff);
}

bdd BddSession::Not(const bdd& a) {
  Check();
  return bdd_not(a);
}

bdd BddSession::Cofactor(const bdd& f, int variable, bool value) {
  Check();
  return bdd_restrict(f, value ? bdd_ithvar(variable) : bdd_nithvar(variable));
}

}  // namespace ramivo
