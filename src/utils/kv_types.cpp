/*
 * Builds trend points from plain integers; heart rate and seconds go through the setters, which
 * pack both into one 32-bit word.
 */
#include "kv_types.h"

namespace kv {

TChSSPointOld CreateChSSPointOld(int heartRate, int seconds) {
  TChSSPointOld p;
  p.SetChSS(static_cast<uint16_t>(heartRate));
  p.SetSec(static_cast<int16_t>(seconds));
  return p;
}

TPowerPoint CreatePowerPoint(int32_t power, TDateTime time) {
  return {power, time};
}

TArterialPressurePoint CreateArterialPressurePoint(int systolic, int diastolic, TDateTime time) {
  return {static_cast<int16_t>(systolic), static_cast<int16_t>(diastolic), time};
}

}  // namespace kv
