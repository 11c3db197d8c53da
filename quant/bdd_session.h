// BddSession: the BuDDy package for the length of one analysis. BuDDy keeps its node table in
// globals of its own, so one session may exist at a time; it fixes the number of variables,
// caps the node table, keeps BuDDy quiet and turns its errors into BddLimitError. Every `bdd`
// must be destroyed before the session it was made in.
#pragma once

#include <bdd.h>

#include <stdexcept>

namespace ramivo {

// BuDDy could not go on: most often the node table reached its cap.
class BddLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BddSession {
 public:
  // `nodes_hint` sizes the first node table; it grows up to `max_nodes`.
  BddSession(int variables, int nodes_hint, int max_nodes);
  ~BddSession();
  BddSession(const BddSession&) = delete;
  BddSession& operator=(const BddSession&) = delete;

  int max_nodes() const { return max_nodes_; }

  // The operations used by the analysis; each throws BddLimitError when BuDDy failed in it.
  static bdd Ite(const bdd& condition, const bdd& then, const bdd& otherwise);
  // `variable` ? high : low; a single new node when both test only variables after it.
  static bdd Node(int variable, const bdd& high, const bdd& low);
  static bdd And(const bdd& a, const bdd& b);
  static bdd Or(const bdd& a, const bdd& b);
  static bdd AndNot(const bdd& a, const bdd& b);  // a and not b
  // f with `variable` fixed to `value`.
  static bdd Cofactor(const bdd& f, int variable, bool value);

 private:
  static void Check();

  int max_nodes_;
};

}  // namespace ramivo
