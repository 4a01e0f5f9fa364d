// Simultaneous contacts: the ball-ball impacts of one instant solved cluster by cluster, and
// the passes that hold pressed balls apart. Nothing here visits contacts in an order that
// matters: every contact reads the same state and every body sums what it receives with
// orderFreeSum, so renumbering the balls changes only the labels and a mirrored table ends
// mirrored.

#include <algorithm>
#include <cmath>

#include "platform/physics/World.h"
#include "platform/physics/WorldDetail.h"

namespace rl::physics {

using namespace detail;

namespace {

constexpr std::uint32_t kNone = ~0u;
// Jacobi sweeps of one normal solve; a rack wave settles in a few dozen.
constexpr int kMaxSweeps = 400;
// Velocity change (units/s) below which the normal impulses are taken as converged.
constexpr double kConverged = 1e-12;

std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

Vec3 sumTerms(std::vector<double>& scratch, const Vec3* terms, std::size_t n) {
  scratch.resize(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    scratch[i] = terms[i].x;
    scratch[n + i] = terms[i].y;
    scratch[2 * n + i] = terms[i].z;
  }
  return {orderFreeSum(scratch.data(), n), orderFreeSum(scratch.data() + n, n),
          orderFreeSum(scratch.data() + 2 * n, n)};
}

}  // namespace

void World::resolveSimultaneous(const std::vector<PairKey>& pairs) {
  // Clusters are the connected parts of the contact graph; which root names one is immaterial.
  group_.resize(bodies_.size());
  for (const PairKey& k : pairs) group_[k.a] = k.a, group_[k.b] = k.b;
  for (const PairKey& k : pairs) {
    std::uint32_t ra = findRoot(group_, k.a), rb = findRoot(group_, k.b);
    if (ra != rb) group_[std::max(ra, rb)] = std::min(ra, rb);
  }
  // Pairs grouped by cluster; the order inside a cluster is immaterial.
  clusterOrder_.clear();
  for (std::uint32_t i = 0; i < pairs.size(); ++i) clusterOrder_.push_back({findRoot(group_, pairs[i].a), i});
  std::sort(clusterOrder_.begin(), clusterOrder_.end());
  clusterPairs_.clear();
  for (const auto& [root, i] : clusterOrder_) clusterPairs_.push_back(pairs[i]);
  for (std::size_t i = 0; i < clusterPairs_.size();) {
    std::size_t j = i + 1;
    while (j < clusterPairs_.size() && clusterOrder_[j].first == clusterOrder_[i].first) ++j;
    if (j - i == 1) {
      resolvePair(clusterPairs_[i].a, clusterPairs_[i].b);
    } else {
      resolveCluster(clusterPairs_.data() + i, j - i);
    }
    i = j;
  }
}

// Restitution per contact against its approach before the impact, normal impulses solved
// together, then each contact's throw friction from the same post-impact state, then any
// approach the friction left removed inelastically.
void World::resolveCluster(const PairKey* pairs, std::size_t count) {
  localOf_.resize(bodies_.size(), kNone);
  clusterBodies_.clear();
  auto slot = [&](std::uint32_t body) {
    if (localOf_[body] == kNone) {
      localOf_[body] = static_cast<std::uint32_t>(clusterBodies_.size());
      clusterBodies_.push_back(body);
    }
    return localOf_[body];
  };
  rows_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const Body& A = bodies_[pairs[i].a];
    const Body& B = bodies_[pairs[i].b];
    Vec3 n = (B.p - A.p).normalized();
    double e = 0.5 * (A.material.restitution + B.material.restitution);
    rows_.push_back(
        {slot(pairs[i].a), slot(pairs[i].b), n, -e * std::max(0.0, dot(A.v - B.v, n)), 0, 0, 0, (A.v - B.v).length()});
  }
  const std::size_t m = clusterBodies_.size();
  incidenceStart_.assign(m + 1, 0);
  for (const Row& r : rows_) ++incidenceStart_[r.a + 1], ++incidenceStart_[r.b + 1];
  for (std::size_t u = 0; u < m; ++u) incidenceStart_[u + 1] += incidenceStart_[u];
  incidence_.resize(2 * rows_.size());
  {
    std::vector<std::uint32_t>& fill = fill_;
    fill.assign(incidenceStart_.begin(), incidenceStart_.end() - 1);
    for (std::uint32_t r = 0; r < rows_.size(); ++r) {
      incidence_[fill[rows_[r].a]++] = {r, -1.0};
      incidence_[fill[rows_[r].b]++] = {r, 1.0};
    }
  }
  // Each row steps by the sum of its couplings' magnitudes (Gershgorin), which keeps the Jacobi
  // sweeps convergent however the cluster is packed.
  for (Row& r : rows_) {
    const Body& A = bodies_[clusterBodies_[r.a]];
    const Body& B = bodies_[clusterBodies_[r.b]];
    r.diag = dot(r.n, linearResponse(A, r.n)) + dot(r.n, linearResponse(B, r.n));
    sumScratch_.clear();
    for (std::uint32_t u : {r.a, r.b}) {
      const Body& U = bodies_[clusterBodies_[u]];
      for (std::uint32_t q = incidenceStart_[u]; q < incidenceStart_[u + 1]; ++q) {
        const Row& o = rows_[incidence_[q].row];
        if (&o != &r) sumScratch_.push_back(std::fabs(dot(r.n, linearResponse(U, o.n))));
      }
    }
    // A contact between two bodies that cannot move along it takes no impulse.
    r.step = r.diag > 0 ? r.diag + orderFreeSum(sumScratch_.data(), sumScratch_.size()) : 0.0;
  }
  v0_.resize(m);
  for (std::size_t u = 0; u < m; ++u) v0_[u] = bodies_[clusterBodies_[u]].v;
  solveNormals();
  for (std::size_t u = 0; u < m; ++u) bodies_[clusterBodies_[u]].v = clusterV_[u];

  // Throw friction of every contact from the same state, summed per body.
  rowImpulse_.resize(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Row& r = rows_[i];
    rowImpulse_[i] = frictionImpulse(bodies_[clusterBodies_[r.a]], bodies_[clusterBodies_[r.b]], r.n, r.lambda);
  }
  scratchTerms_.resize(incidence_.size());
  scratchSpins_.resize(incidence_.size());
  for (std::size_t u = 0; u < m; ++u) {
    const Body& b = bodies_[clusterBodies_[u]];
    for (std::uint32_t k = incidenceStart_[u]; k < incidenceStart_[u + 1]; ++k) {
      const Incidence& in = incidence_[k];
      // A takes P at +n R, B takes -P at -n R.
      Vec3 impulse = in.sign < 0 ? rowImpulse_[in.row] : -rowImpulse_[in.row];
      Vec3 offset = rows_[in.row].n * (-in.sign * b.radius);
      scratchTerms_[k] = impulse;
      scratchSpins_[k] = cross(offset, impulse);
    }
  }
  bool residue = false;
  for (std::size_t u = 0; u < m; ++u) {
    Body& b = bodies_[clusterBodies_[u]];
    std::size_t s = incidenceStart_[u], c = incidenceStart_[u + 1] - s;
    b.v += linearResponse(b, sumTerms(sumScratch_, scratchTerms_.data() + s, c));
    b.w += angularResponse(b, sumTerms(sumScratch_, scratchSpins_.data() + s, c));
    clampSpin(b);
    b.sleeping = false;
  }
  // Bed reactions and neighbouring contacts' friction can leave a little approach.
  for (Row& r : rows_) {
    r.lambda = 0;
    r.target = 0;
    if (dot(bodies_[clusterBodies_[r.a]].v - bodies_[clusterBodies_[r.b]].v, r.n) > 0) residue = true;
  }
  if (residue) {
    for (std::size_t u = 0; u < m; ++u) v0_[u] = bodies_[clusterBodies_[u]].v;
    solveNormals();
    for (std::size_t u = 0; u < m; ++u) bodies_[clusterBodies_[u]].v = clusterV_[u];
  }
  for (std::size_t i = 0; i < count; ++i) {
    const Row& r = rows_[i];
    const Body& A = bodies_[pairs[i].a];
    ++impacts_;
    noteCollision(pairs[i].a, pairs[i].b, A.p + r.n * A.radius, r.n, r.speed);
  }
  for (std::uint32_t body : clusterBodies_) localOf_[body] = kNone;
}

void World::solveNormals() {
  const std::size_t m = clusterBodies_.size();
  clusterV_.resize(m);
  std::vector<Vec3>& terms = scratchTerms_;
  terms.resize(incidence_.size());
  auto velocities = [&] {
    for (std::size_t u = 0; u < m; ++u) {
      std::size_t s = incidenceStart_[u], c = incidenceStart_[u + 1] - s;
      for (std::size_t k = s; k < s + c; ++k) {
        const Incidence& in = incidence_[k];
        terms[k] = rows_[in.row].n * (in.sign * rows_[in.row].lambda);
      }
      clusterV_[u] = v0_[u] + linearResponse(bodies_[clusterBodies_[u]], sumTerms(sumScratch_, terms.data() + s, c));
    }
  };
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    velocities();
    double change = 0;
    for (Row& r : rows_) {
      if (!(r.step > 0)) continue;
      double approach = dot(clusterV_[r.a] - clusterV_[r.b], r.n);
      double lambda = std::max(0.0, r.lambda + (approach - r.target) / r.step);
      change = std::max(change, std::fabs(lambda - r.lambda) * r.diag);
      r.lambda = lambda;
    }
    if (change < kConverged) break;
  }
  velocities();
}

// ---- holding pressed balls apart --------------------------------------------------------------

void World::overlappingPairs(double slack, bool awakeOnly, std::vector<PairKey>& out) const {
  out.clear();
  const std::uint32_t n = static_cast<std::uint32_t>(bodies_.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    const Body& A = bodies_[i];
    if (!participates(A)) continue;
    for (std::uint32_t j = i + 1; j < n; ++j) {
      const Body& B = bodies_[j];
      if (!participates(B) || (awakeOnly && A.sleeping && B.sleeping) || !collides(A, B)) continue;
      const double D = A.radius + B.radius;
      Vec3 d = B.p - A.p;
      if (std::fabs(d.x) >= D || std::fabs(d.y) >= D || std::fabs(d.z) >= D) continue;
      if (A.mode == Mode::Bed && B.mode == Mode::Bed) d.z = 0;
      double dist = d.length();
      if (dist < D - slack && dist != 0) out.push_back({i, j});
    }
  }
}

bool World::pushApart(const std::vector<PairKey>& pairs, double slack, bool removeAllApproach) {
  std::vector<PushTerm>& out = pushTerms_;
  out.clear();
  for (const PairKey& k : pairs) {
    const Body& A = bodies_[k.a];
    const Body& B = bodies_[k.b];
    Vec3 d = B.p - A.p;
    if (A.mode == Mode::Bed && B.mode == Mode::Bed) d.z = 0;
    const double D = A.radius + B.radius, dist = d.length();
    if (dist == 0) continue;
    const bool overlap = dist < D - slack;
    if (!overlap && !removeAllApproach) continue;
    Vec3 nn = d / dist;
    // A sleeping ball stays where it is and the awake one moves.
    double shareA = B.mass / (A.mass + B.mass), shareB = A.mass / (A.mass + B.mass);
    if (A.sleeping != B.sleeping) shareA = A.sleeping ? 0.0 : 1.0, shareB = 1.0 - shareA;
    double push = overlap ? D - dist + 1e-12 : 0.0;
    double c = std::max(0.0, dot(A.v - B.v, nn));
    out.push_back({k.a, nn * -(push * shareA), nn * -(c * shareA)});
    out.push_back({k.b, nn * (push * shareB), nn * (c * shareB)});
  }
  if (out.empty()) return false;
  std::sort(out.begin(), out.end(), [](const PushTerm& x, const PushTerm& y) { return x.body < y.body; });
  std::vector<Vec3>& dps = scratchTerms_;
  std::vector<Vec3>& dvs = scratchSpins_;
  for (std::size_t i = 0; i < out.size();) {
    std::size_t j = i;
    dps.clear();
    dvs.clear();
    for (; j < out.size() && out[j].body == out[i].body; ++j) {
      dps.push_back(out[j].dp);
      dvs.push_back(out[j].dv);
    }
    Body& b = bodies_[out[i].body];
    // The mean of the pushes: a ball pressed from several sides does not overshoot.
    b.p += sumTerms(sumScratch_, dps.data(), dps.size()) / static_cast<double>(dps.size());
    b.v += sumTerms(sumScratch_, dvs.data(), dvs.size());
    i = j;
  }
  return true;
}

void World::settleResting() {
  if (resting_.empty()) return;
  clusterPairs_.clear();
  for (const PairKey& k : resting_) {
    if (!(k.b & kStaticBit)) clusterPairs_.push_back(k);
  }
  // Held fully apart, as the scan no longer sees them: the first pass also takes the approach.
  for (int pass = 0; pass < 64 && pushApart(clusterPairs_, 0.0, pass == 0); ++pass) {
  }
  // A ball's cushions one after another, by static index: balls do not meet here.
  clusterPairs_.clear();
  for (const PairKey& k : resting_) {
    if (k.b & kStaticBit) clusterPairs_.push_back(k);
  }
  std::sort(clusterPairs_.begin(), clusterPairs_.end(),
            [](const PairKey& x, const PairKey& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  for (const PairKey& k : clusterPairs_) separateFromSegment(bodies_[k.a], statics_[k.b & ~kStaticBit]);
}

// Pushing contacts are held apart, and one pair's push can press another: repeat the pass
// until no two balls overlap by more than a hair.
void World::projectOverlaps() {
  constexpr int kPasses = 64;
  constexpr double kMaxOverlap = 1e-7;
  for (int pass = 0; pass < kPasses; ++pass) {
    overlappingPairs(kMaxOverlap, true, overlaps_);
    if (overlaps_.empty() || !pushApart(overlaps_, kMaxOverlap, false)) return;
  }
}

// Last resort when a frozen cluster would eat the tick: push overlaps apart and remove the
// approach, inelastically.
void World::separateOverlaps(double now) {
  overlappingPairs(0.0, false, overlaps_);
  pushApart(overlaps_, 0.0, false);
  for (Body& A : bodies_) {
    if (!participates(A)) continue;
    for (const Segment& s : statics_) {
      if (collides(A, s.layer)) separateFromSegment(A, s);
    }
    computeMotion(A, now);
  }
}

}  // namespace rl::physics
