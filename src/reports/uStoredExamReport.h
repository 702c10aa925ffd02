#pragma once
// The report stored for an examination. Stored reports belong to the patient and carry their kind
// and date, not the examination: the examination's report is the newest report of its kind printed
// after the examination was created and before the patient's next examination of that kind.
#include <cstdint>
#include <optional>

namespace kv {

// The row ID of the examination's stored report (this thread's connection); none when no report
// of it was stored, or the examination does not exist.
std::optional<int32_t> FindStoredExamReport(int32_t examId);

}  // namespace kv
