#include "quant/bdd_session.h"

#include <algorithm>
#include <string>

namespace ramivo {

namespace {

// BuDDy reports errors through a plain function pointer without a context, so the code of
// the last one waits here until the operation that raised it returns and Check throws it.
// Only the session that owns BuDDy at the time sets and reads it.
int pending_error = 0;

void RecordError(int code) {
  if (pending_error == 0) pending_error = code;
}

}  // namespace

BddSession::BddSession(int variables, int nodes_hint, int max_nodes) : max_nodes_(max_nodes) {
  if (bdd_isrunning()) throw std::logic_error("a second BuDDy session while one is running");
  const int nodes = std::min(std::max(nodes_hint, 1000), max_nodes);
  if (bdd_init(nodes, std::max(1000, nodes / 4)) < 0) {
    throw BddLimitError("BuDDy could not start");
  }
  // bdd_init installs the default handlers, which print; these replace them.
  pending_error = 0;
  bdd_error_hook(RecordError);
  bdd_gbc_hook(nullptr);
  bdd_resize_hook(nullptr);
  // bdd_init rounds the first table up to a prime, which may pass the cap.
  bdd_setmaxnodenum(std::max(max_nodes, bdd_getallocnum()));
  // Grow in large steps: the tables of a big diagram are met at once.
  bdd_setmaxincrease(std::max(50000, max_nodes / 8));
  bdd_setvarnum(std::max(1, variables));
  try {
    Check();
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    bdd_done();
    throw;
  }
}

BddSession::~BddSession() {
  bdd_done();
  pending_error = 0;
}

void BddSession::Check() {
  if (pending_error == 0) return;
  const int code = pending_error;
  pending_error = 0;
  bdd_clear_error();
  throw BddLimitError(code == BDD_NODENUM ? std::string("the BDD node table is full")
                                          : std::string("BuDDy: ") + bdd_errstring(code));
}

bdd BddSession::Ite(const bdd& condition, const bdd& then, const bdd& otherwise) {
  bdd result = bdd_ite(condition, then, otherwise);
  Check();
  return result;
}

bdd BddSession::Node(int variable, const bdd& high, const bdd& low) {
  return Ite(bdd_ithvar(variable), high, low);
}

bdd BddSession::And(const bdd& a, const bdd& b) {
  bdd result = bdd_and(a, b);
  Check();
  return result;
}

bdd BddSession::Or(const bdd& a, const bdd& b) {
  bdd result = bdd_or(a, b);
  Check();
  return result;
}

bdd BddSession::AndNot(const bdd& a, const bdd& b) {
  bdd result = bdd_apply(a, b, bddop_diff);
  Check();
  return result;
}

bdd BddSession::Cofactor(const bdd& f, int variable, bool value) {
  bdd result = bdd_restrict(f, value ? bdd_ithvar(variable) : bdd_nithvar(variable));
  Check();
  return result;
}

}  // namespace ramivo
