/*
 * Turns typed blood pressure text into an integer, and judges a systolic/diastolic pair against
 * fixed ranges. The result is either the field at fault or a ready message for the operator.
 */
#include "uPressureEntry.h"

#include <charconv>

#include "kv_format.h"
#include "kv_strutils.h"

namespace kv {

std::optional<int> ParsePressure(std::string_view text) {
  text = Trim(text);
  // The plus sign is dropped here because from_chars refuses it; "+-5" is refused here, since
  // from_chars would otherwise read the rest as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  // from_chars takes a leading minus only; anything after the digits is refused.
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as "120/80" leaves end short of the text and is refused; a number out of
  // int range gives an error code and is refused too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

TPressureField FindImplausiblePressure(int systolic, int diastolic) {
  if (systolic < kSystolicMin || systolic > kSystolicMax) return TPressureField::Systolic;
  // The systolic check comes first, so 350/250 reports Systolic only; 120/120 reports Diastolic,
  // because equal is not below.
  if (diastolic < kDiastolicMin || diastolic > kDiastolicMax || diastolic >= systolic) return TPressureField::Diastolic;
  return TPressureField::None;
}

std::optional<std::string> CheckPressure(int systolic, int diastolic) {
  if (FindImplausiblePressure(systolic, diastolic) == TPressureField::None) return std::nullopt;
  return Format("Недопустимое значение АД: систолическое должно быть от %d до %d, диастолическое от %d до %d "
                "мм рт. ст. и ниже систолического",
                kSystolicMin, kSystolicMax, kDiastolicMin, kDiastolicMax);
}

}  // namespace kv
