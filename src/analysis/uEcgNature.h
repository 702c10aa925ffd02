#pragma once
// The lead scheme of a recording: how many leads it has and their names. Handed to the live
// storage, the snapshots and the painters; the lead count limits every per-lead loop over them.
#include <array>
#include <cstdint>
#include <string>

#include "kv_types.h"

namespace kv {

struct TEcgNature {
  int32_t LeadCount = kLeadCount12;
  // Names of at most 3 characters; the names past LeadCount are empty.
  std::array<std::string, kLeadCount12> LeadNames{"I",  "II", "III", "aVR", "aVL", "aVF",
                                                  "V1", "V2", "V3",  "V4",  "V5",  "V6"};

  bool operator==(const TEcgNature&) const = default;

  // The twelve-lead scheme: I, II, III, aVR, aVL, aVF, V1-V6.
  static TEcgNature Twelve() { return TEcgNature{}; }
  // The Nehb scheme: D, A, I.
  static TEcgNature Nehb() {
    TEcgNature n;
    n.LeadCount = kLeadCountNehb;
    n.LeadNames = {"D", "A", "I", "", "", "", "", "", "", "", "", ""};
    return n;
  }
};

}  // namespace kv
