// libFuzzer entry: arbitrary bytes from an ergometer of protocol version 1, byte by byte into the
// reader's step (two zero bytes stand for a read that found nothing); the first byte sets the load.
//
// Whatever arrives, the reader sends only its step bytes, at most the steps between the lowest and
// the highest load, and reports loads of whole 5 W steps from BCD digits.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_check.h"
#include "uBicControl_old.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kv::TBicControl_old;
  // A control whose port does not open runs no reader: its steps are driven here alone.
  static const std::unique_ptr<TBicControl_old> control =
      std::make_unique<TBicControl_old>("/nonexistent/kalvo-fuzz-ergometer");
  control->SetSrcPower(size > 0 ? data[0] * 5 : 0);
  for (size_t i = 1; i < size; ++i) {
    const bool silent = data[i] == 0x00 && i + 1 < size && data[i + 1] == 0x00;
    const TBicControl_old::TReaderAction action = control->ReaderStep(silent ? nullptr : &data[i]);
    if (silent) ++i;
    KALVO_FUZZ_CHECK(action.stepCount >= 0 && action.stepCount <= 175);
    if (action.stepCount > 0)
      KALVO_FUZZ_CHECK(action.stepByte == TBicControl_old::kStepUp || action.stepByte == TBicControl_old::kStepDown);
    const int power = control->GetDstPower();
    KALVO_FUZZ_CHECK(power >= 0 && power % 5 == 0 && power <= 175 * 5);
  }
  return 0;
}
